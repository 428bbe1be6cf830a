// Quorvane answers the player's shots itself: the same hit-box overlap rule
// as the bench, a hitting shot leaves play and costs one point of health,
// and a defeat starts the boss over.
#include <gtest/gtest.h>

#include <ostream>

#include "boss_harness.h"
#include "boss_motion.h"
#include "geometry.h"

namespace {

using quorvane::Phase;

// Player shots are 8000 wide with a 6000 hit box, so the box starts 1000 in.
constexpr int kShotBoxInset = 1000;
constexpr int kShotBox = 6000;

enum class Edge { Centre, Left, Right, Top, Bottom };

struct HitCase {
    const char* name;
    Edge edge;
    int depth;  // how far the shot's box reaches over the edge; 0 only touches
    int active;
    bool hits;
};

// The boss moves in DLL_Update before it tests hits, so the edges that count
// are those of the next frame. A twin made and stepped alike (with a player
// who never fires) shows them one frame ahead.
void PrintTo(const HitCase& c, std::ostream* out) {
    *out << c.name << " (reaching " << c.depth << " over the edge, active " << c.active << ", "
         << (c.hits ? "hits" : "misses") << ")";
}

class QuorvaneHitEdges : public ::testing::TestWithParam<HitCase> {};

TEST_P(QuorvaneHitEdges, ShotAgainstTheBossHitBox) {
    const HitCase& c = GetParam();
    Slots slots;
    BossUnderTest boss(slots);
    BossUnderTest twin(slots);
    TestPlayer player(slots, 200000, 400000);
    TestPlayer quietPlayer(slots, 200000, 400000);
    ASSERT_GT(StepUntilEntered(boss, player.get()), 0);
    ASSERT_GT(StepUntilEntered(twin, quietPlayer.get()), 0);
    for (int f = 0; f < 77; ++f) {  // somewhere along the path, off its axes
        boss.Step(player.get());
        twin.Step(quietPlayer.get());
    }
    twin.Step(quietPlayer.get());
    const quorvane::Box box = quorvane::HitBoxOf(*twin.boss());
    const int cx = static_cast<int>((box.left + box.right) / 2);
    const int cy = static_cast<int>((box.top + box.bottom) / 2);

    int left = cx - kShotBox / 2;
    int top = cy - kShotBox / 2;
    switch (c.edge) {
        case Edge::Centre: break;
        case Edge::Left: left = static_cast<int>(box.left) + c.depth - kShotBox; break;
        case Edge::Right: left = static_cast<int>(box.right) - c.depth; break;
        case Edge::Top: top = static_cast<int>(box.top) + c.depth - kShotBox; break;
        case Edge::Bottom: top = static_cast<int>(box.bottom) - c.depth; break;
    }
    Shot& shot = player.get()->shots[0];
    shot.x = left - kShotBoxInset;
    shot.y = top - kShotBoxInset;
    shot.active = c.active;

    const int healthBefore = boss.boss()->param;
    boss.Step(player.get());
    ASSERT_EQ(boss.boss()->x, twin.boss()->x) << "the twin must foretell the boss";
    ASSERT_EQ(boss.boss()->y, twin.boss()->y);
    if (c.hits) {
        EXPECT_EQ(boss.boss()->param, healthBefore - 1);
        EXPECT_EQ(shot.active, 0) << "a hitting shot leaves play";
    } else {
        EXPECT_EQ(boss.boss()->param, healthBefore);
        EXPECT_EQ(shot.active, c.active) << "a missing shot is left alone";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, QuorvaneHitEdges,
    ::testing::Values(HitCase{"Centre", Edge::Centre, 0, 1, true},
                      HitCase{"CentreOutOfPlay", Edge::Centre, 0, 0, false},
                      HitCase{"CentreActiveTwo", Edge::Centre, 0, 2, true},
                      HitCase{"CentreActiveMinusOne", Edge::Centre, 0, -1, true},
                      HitCase{"LeftTouching", Edge::Left, 0, 1, false},
                      HitCase{"LeftOneIn", Edge::Left, 1, 1, true},
                      HitCase{"RightTouching", Edge::Right, 0, 1, false},
                      HitCase{"RightOneIn", Edge::Right, 1, 1, true},
                      HitCase{"TopTouching", Edge::Top, 0, 1, false},
                      HitCase{"TopOneIn", Edge::Top, 1, 1, true},
                      HitCase{"BottomTouching", Edge::Bottom, 0, 1, false},
                      HitCase{"BottomOneIn", Edge::Bottom, 1, 1, true},
                      HitCase{"RightOneOff", Edge::Right, -1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills the player's whole pool with shots on the boss's centre.
int PourShotsOnBoss(TestPlayer& player, const Boss* boss) {
    int placed = 0;
    while (player.PlaceShot(quorvane::CentreX(*boss), quorvane::CentreY(*boss))) ++placed;
    return placed;
}

TEST(QuorvaneHits, EveryHittingShotCountsAndLeavesPlay) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    ASSERT_GT(StepUntilEntered(boss, player.get()), 0);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(player.PlaceShot(quorvane::CentreX(*boss.boss()),
                                     quorvane::CentreY(*boss.boss())));
    }
    boss.Step(player.get());
    EXPECT_EQ(boss.boss()->param, quorvane::kFullHealth - 7);
    for (int i = 0; i < player.get()->shotCount; ++i) {
        EXPECT_EQ(player.get()->shots[i].active, 0) << "shot " << i;
    }
}

TEST(QuorvaneHits, DefeatStartsTheFirstPhaseAgainWithFullHealth) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    ASSERT_GT(StepUntilEntered(boss, player.get()), 0);
    for (int f = 0; f < 300; ++f) boss.Step(player.get());  // shots of its own in flight
    ASSERT_NE(boss.state().phase, Phase::Entering);

    // 100 shots a frame against 500 health: the fifth volley brings it to 0.
    const int perFrame = player.get()->shotCount;
    ASSERT_EQ(quorvane::kFullHealth % perFrame, 0);
    const int volleys = quorvane::kFullHealth / perFrame;
    for (int v = 1; v < volleys; ++v) {
        ASSERT_EQ(PourShotsOnBoss(player, boss.boss()), perFrame);
        boss.Step(player.get());
        ASSERT_EQ(boss.boss()->param, quorvane::kFullHealth - v * perFrame);
        ASSERT_NE(boss.state().phase, Phase::Entering) << "not yet defeated";
    }
    ASSERT_EQ(PourShotsOnBoss(player, boss.boss()), perFrame);
    boss.Step(player.get());

    EXPECT_EQ(boss.boss()->param, quorvane::kFullHealth);
    EXPECT_EQ(boss.state().health, quorvane::kFullHealth);
    EXPECT_EQ(boss.state().phase, Phase::Entering);
    EXPECT_EQ(boss.boss()->y, quorvane::kEntryY);
    EXPECT_NE(boss.boss()->active, 0);
    for (int i = 0; i < boss.boss()->shotCount; ++i) {
        EXPECT_EQ(boss.boss()->shots[i].active, 0) << "boss shot " << i;
        EXPECT_EQ(boss.boss()->shots[i].graphic, &slots.bossShot) << "boss shot " << i;
    }
    for (int i = 0; i < perFrame; ++i) {
        EXPECT_EQ(player.get()->shots[i].active, 0) << "the defeating shots leave play too";
    }

    // And the new life is the first one over again: from the defeat on, the
    // boss is frame for frame a boss just made.
    BossUnderTest fresh(slots);
    TestPlayer freshPlayer(slots, 200000, 400000);
    for (int f = 0; f < 1200; ++f) {
        ASSERT_EQ(DigestBoss(boss.boss(), slots), DigestBoss(fresh.boss(), slots)) << "frame " << f;
        boss.Step(player.get());
        fresh.Step(freshPlayer.get());
    }
}

}  // namespace
