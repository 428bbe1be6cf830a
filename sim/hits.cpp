#include "sim/hits.h"

#include "sim/simulation.h"

namespace {
HitTally g_tally;

// IsHit(shot, character) for every shot, the character's box worked out
// once. Every pair is tested; only a shot in play makes a hit worth showing.
// The comparisons are combined without branches: in a dense pattern whether
// a shot hits is a coin toss for the branch predictor, and thousands of
// mispredicted branches cost more than the few comparisons they would skip.
template <class C, class T> int CountHitsOn(const C* character, const T* shooter) {
    const int count = WalkedShotCount(shooter);
    const HitBox target = GetHitBox(character);
    int hits = 0;
    for (int i = 0; i < count; ++i) {
        const Shot* shot = &shooter->shots[i];
        const HitBox box = GetHitBox(shot);
        const bool rows = (box.top < target.bottom) & (target.top < box.bottom);
        const bool columns = (box.left < target.right) & (target.left < box.right);
        hits += rows & columns & (shot->active != 0);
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
