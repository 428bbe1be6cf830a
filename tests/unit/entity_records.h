// Plain entity records for tests that need a box at a place.
#pragma once

#include "plugin/boss_plugin.h"

inline Shot MakeEntity(int x, int y, int width, int height, int hitWidth = 0, int hitHeight = 0,
                       int active = 0) {
    Shot e{};
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    e.hitWidth = hitWidth;
    e.hitHeight = hitHeight;
    e.active = active;
    return e;
}
