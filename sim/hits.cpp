#include "sim/hits.h"

#include "sim/simulation.h"

namespace {
HitTally g_tally;

// Every pair is tested; only a shot in play makes a hit worth showing.
// Testing rows first, and combining the four comparisons without branches,
// were both tried on the stress boss's 32,768 bullets: neither was faster
// than this order (the hit test is about 1 % of such a frame), so the
// plain test stays.
template <class C, class T> int CountHitsOn(const C* character, const T* shooter) {
    const int count = WalkedShotCount(shooter);
    int hits = 0;
    for (int i = 0; i < count; ++i) {
        const Shot* shot = &shooter->shots[i];
        if (IsHit(shot, character) && shot->active != 0) ++hits;
    }
    return hits;
}
}  // namespace

void TestHits(const Simulation* simulation) {
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    g_tally.bossHitsThisFrame = CountHitsOn(boss, player);
    g_tally.playerHitsThisFrame = CountHitsOn(player, boss);
    g_tally.bossHitsTotal = SaturatingAdd(g_tally.bossHitsTotal, g_tally.bossHitsThisFrame);
    g_tally.playerHitsTotal = SaturatingAdd(g_tally.playerHitsTotal, g_tally.playerHitsThisFrame);
}

const HitTally* CurrentHitTally() { return &g_tally; }
void ResetHitTally() { g_tally = HitTally{}; }
