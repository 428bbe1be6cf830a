// What the dodge's test bosses share: the boss with its shots in one block,
// made as the template makes it, and a shot grown to a box that covers a
// stretch of the playfield from top to bottom.
#pragma once

#include <cstdlib>

#include "plugin/boss_plugin.h"

template <int kShots> struct BossWithShots {
    Boss boss;
    Shot shots[kShots];
};

// Above the playfield, in play, every shot out of play with the given size
// and hit box.
template <int kShots>
Boss* MakeBossWithShots(int* bossGraphic, int* bossShotGraphic, int shotSize, int shotHit) {
    auto* s = static_cast<BossWithShots<kShots>*>(std::calloc(1, sizeof(BossWithShots<kShots>)));
    s->boss.x = 192000;
    s->boss.y = 40000;
    s->boss.width = s->boss.height = 64000;
    s->boss.hitWidth = s->boss.hitHeight = 40000;
    s->boss.active = 1;
    s->boss.graphic = bossGraphic;
    s->boss.shots = s->shots;
    s->boss.shotCount = kShots;
    for (Shot& shot : s->shots) {
        shot.width = shot.height = shotSize;
        shot.hitWidth = shot.hitHeight = shotHit;
        shot.graphic = bossShotGraphic;
    }
    return &s->boss;
}

// The shot as a still box whose hit box is [left, right) by more than the
// playfield's height.
inline void CoverColumns(Shot* shot, int left, int right) {
    shot->x = left;
    shot->y = -100000;
    shot->width = shot->hitWidth = right - left;
    shot->height = shot->hitHeight = 700000;
    shot->param = shot->param2 = 0;
    shot->active = 1;
}
