// Geometry on the records every moving thing is made of. Positions and sizes
// are milli-pixels; every division truncates toward zero (C++'s own integer
// division), which is what keeps -1500 on pixel -1 and -999 on pixel 0.
#pragma once

#include <climits>
#include <concepts>

#include "plugin/boss_plugin.h"
#include "sim/null_shots.h"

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

// Sums and differences of positions and sizes wrap round as 32-bit
// arithmetic does: a plug-in may put any value in its fields, and a boss
// near the edge of the int range must neither stop the bench nor make its
// arithmetic undefined. Inside the range these are the plain + and -.
inline int WrapAdd(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
inline int WrapSub(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

// Running totals stop at the top of the range instead of wrapping negative.
inline int SaturatingAdd(int total, int nonNegative) {
    return total > INT_MAX - nonNegative ? INT_MAX : total + nonNegative;
}

template <EntityRecord E> int GetCenterX(const E* e) { return WrapAdd(e->x, e->width / 2); }
template <EntityRecord E> int GetCenterY(const E* e) { return WrapAdd(e->y, e->height / 2); }

template <EntityRecord E> void MoveBy(E* e, int dx, int dy) {
    e->x = WrapAdd(e->x, dx);
    e->y = WrapAdd(e->y, dy);
}

// Some part of the sprite lies beyond the rectangle; edges on the line are inside.
template <EntityRecord E>
int IsOutOfArea(const E* e, int left, int top, int right, int bottom) {
    return e->x < left || e->y < top || WrapAdd(e->x, e->width) > right ||
           WrapAdd(e->y, e->height) > bottom;
}

// The whole sprite lies beyond one edge; touching from outside is not outside.
template <EntityRecord E>
int IsFullyOutside(const E* e, int left, int top, int right, int bottom) {
    return WrapAdd(e->x, e->width) < left || WrapAdd(e->y, e->height) < top || e->x > right ||
           e->y > bottom;
}

struct HitBox {
    int left;
    int top;
    int right;
    int bottom;
};

// A hitWidth by hitHeight box centred on the sprite, worked out at each use.
template <EntityRecord E> HitBox GetHitBox(const E* e) {
    return HitBox{WrapAdd(e->x, WrapSub(e->width, e->hitWidth) / 2),
                  WrapAdd(e->y, WrapSub(e->height, e->hitHeight) / 2),
                  WrapAdd(e->x, WrapAdd(e->width, e->hitWidth) / 2),
                  WrapAdd(e->y, WrapAdd(e->height, e->hitHeight) / 2)};
}

// How many shots a walk over the character visits: every walk runs while
// the index is below this, so a count of 0 or less never reads `shots` (it
// may be null). A positive count with a null `shots` is a plug-in's fault:
// the character has no shots this frame, and the host hears of it once.
template <CharacterRecord C> int WalkedShotCount(const C* c) {
    const int count = c->shotCount;
    if (count > 0 && c->shots == nullptr) {
        NoteNullShots(count);
        return 0;
    }
    return count;
}

template <CharacterRecord C> int CountActiveShots(const C* c) {
    const int walked = WalkedShotCount(c);
    int count = 0;
    for (int i = 0; i < walked; ++i) count += c->shots[i].active != 0;
    return count;
}
