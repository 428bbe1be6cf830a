#pragma once

#include "plugin/boss_plugin.h"

constexpr int kPlayerSpeed = 4000;      // milli-pixels per frame
constexpr int kPlayerSlowSpeed = 2000;

// Moves the player by this frame's input and keeps it in the playfield by
// refusing, axis by axis, a step that would take the sprite out.
void MovePlayer(Player* player);
