// Hit testing: player shots against the boss, boss shots against the player.
#pragma once

#include "plugin/boss_plugin.h"
#include "sim/entity.h"

struct Simulation;

// 1 when the hit boxes overlap; boxes that only touch do not hit. Looks at
// neither `active`.
template <EntityRecord A, EntityRecord B> int IsHit(const A* a, const B* b) {
    const HitBox boxA = GetHitBox(a);
    const HitBox boxB = GetHitBox(b);
    return boxA.left < boxB.right && boxB.left < boxA.right && boxA.top < boxB.bottom &&
           boxB.top < boxA.bottom;
}

// What the last hit-test pass found, for the overlay. A hit counts when the
// boxes overlap and the shot is in play.
struct HitTally {
    int bossHitsThisFrame;    // player shots on the boss
    int playerHitsThisFrame;  // boss shots on the player
    int bossHitsTotal;        // running totals since start, stopping at INT_MAX
    int playerHitsTotal;
};

// Tests every player shot against the boss, then every boss shot against the
// player. Changes no record: it only records its answers in the tally.
void TestHits(const Simulation* simulation);

const HitTally* CurrentHitTally();
void ResetHitTally();
