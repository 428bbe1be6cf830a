// Geometry on the records every moving thing is made of. Positions and sizes
// are milli-pixels; every division truncates toward zero (C++'s own integer
// division), which is what keeps -1500 on pixel -1 and -999 on pixel 0.
#pragma once

#include <concepts>

#include "plugin/boss_plugin.h"

// Any record that starts with the nine entity fields: Shot, Player, Boss.
template <class E>
concept EntityRecord = requires(E e) {
    e.x; e.y; e.width; e.height; e.hitWidth; e.hitHeight; e.active; e.graphic; e.param;
};

// Player and Boss: an entity that carries an array of shots.
template <class C>
concept CharacterRecord = EntityRecord<C> && requires(C c) {
    { c.shots } -> std::convertible_to<Shot*>;
    c.shotCount;
};

inline int MilliToPixel(int milli) { return milli / 1000; }

template <EntityRecord E> int GetCenterX(const E* e) { return e->x + e->width / 2; }
template <EntityRecord E> int GetCenterY(const E* e) { return e->y + e->height / 2; }

template <EntityRecord E> void MoveBy(E* e, int dx, int dy) {
    e->x += dx;
    e->y += dy;
}

// Some part of the sprite lies beyond the rectangle; edges on the line are inside.
template <EntityRecord E>
int IsOutOfArea(const E* e, int left, int top, int right, int bottom) {
    return e->x < left || e->y < top || e->x + e->width > right || e->y + e->height > bottom;
}

// The whole sprite lies beyond one edge; touching from outside is not outside.
template <EntityRecord E>
int IsFullyOutside(const E* e, int left, int top, int right, int bottom) {
    return e->x + e->width < left || e->y + e->height < top || e->x > right || e->y > bottom;
}

struct HitBox {
    int left;
    int top;
    int right;
    int bottom;
};

// A hitWidth by hitHeight box centred on the sprite, worked out at each use.
template <EntityRecord E> HitBox GetHitBox(const E* e) {
    return HitBox{e->x + (e->width - e->hitWidth) / 2, e->y + (e->height - e->hitHeight) / 2,
                  e->x + (e->width + e->hitWidth) / 2, e->y + (e->height + e->hitHeight) / 2};
}

// Every walk over a character's shots runs while the index is below
// shotCount, so a count of 0 or less never reads `shots` (it may be null).
template <CharacterRecord C> int CountActiveShots(const C* c) {
    int count = 0;
    for (int i = 0; i < c->shotCount; ++i) {
        if (c->shots[i].active != 0) ++count;
    }
    return count;
}
