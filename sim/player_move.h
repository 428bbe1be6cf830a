#pragma once

#include "plugin/boss_plugin.h"

constexpr int kPlayerSpeed = 4000;      // milli-pixels per frame
constexpr int kPlayerSlowSpeed = 2000;

// Moves the player by this frame's input and keeps it in the playfield by
// refusing, axis by axis, a step that would take the sprite out.
void MovePlayer(Player* player);

// The same move for a given pad (the six PadState bits), without reading
// the kit: what the lab's dodge search asks of every move it tries, so its
// moves are the bench's by construction.
void MovePlayerByPad(Player* player, int pad);
