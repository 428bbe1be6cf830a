#pragma once

#include "plugin/boss_plugin.h"

constexpr int kPlayerShotStep = -16000;  // milli-pixels per frame, straight up
constexpr int kFireCooldownFrames = 3;

// Fires one shot from the pool while fire is held (at most every third
// frame), moves every shot in play and retires those wholly outside the
// playfield.
void UpdatePlayerShots(Player* player);

// The program-wide cooldown counter; 0 at start.
int FireCooldown();
void ResetFireCooldown();
