// Making and releasing the player's record and its fixed pool of shots. The
// boss and its shots are the plug-in's to make and release.
#pragma once

#include "plugin/boss_plugin.h"

// A zero-filled player out of play at (0, 0) with `shotCount` shots, all out
// of play at (0, 0), each with the given sizes and image slot.
Player* CreateCharacter(int width, int height, int hitWidth, int hitHeight, int* graphic,
                        int shotWidth, int shotHeight, int shotHitWidth, int shotHitHeight,
                        int* shotGraphic, int shotCount);
void DestroyCharacter(Player* character);

Shot* CreateShots(int width, int height, int hitWidth, int hitHeight, int* graphic, int count);
void DestroyShots(Shot* shots);
