// Quorvane over long runs against a scripted player: where it flies, how its
// phases follow one another, what each phase fires, and the bounds every
// frame must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "boss_harness.h"
#include "fixed_trig.h"
#include "geometry.h"

namespace {

using quorvane::Phase;

// The invariants of every frame, under a player who fires all the time.
TEST(QuorvaneFlight, EveryFrameKeepsItsRecordsSound) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    ScriptedPilot pilot(true);
    const Boss* b = boss.boss();
    const Shot* const array = b->shots;
    const int count = b->shotCount;
    bool entered = false;
    int mostInPlay = 0;
    for (int f = 0; f < 6000; ++f) {
        pilot.Fly(player.get());
        boss.Step(player.get());
        ASSERT_EQ(b->shots, array) << "frame " << f;
        ASSERT_EQ(b->shotCount, count) << "frame " << f;
        ASSERT_EQ(b->graphic, &slots.boss) << "frame " << f;
        ASSERT_EQ(b->param, boss.state().health) << "frame " << f;
        int inPlay = 0;
        for (int i = 0; i < count; ++i) {
            const Shot& s = b->shots[i];
            ASSERT_EQ(s.graphic, &slots.bossShot) << "frame " << f << " shot " << i;
            if (s.active == 0) continue;
            ++inPlay;
            ASSERT_FALSE(quorvane::IsWhollyOutsideField(s))
                << "frame " << f << " shot " << i << " at " << s.x << "," << s.y;
        }
        mostInPlay = std::max(mostInPlay, inPlay);
        if (boss.state().phase != Phase::Entering) entered = true;
        if (entered && boss.state().phase != Phase::Entering) {
            // Once in, the whole sprite stays inside the playfield's upper half.
            ASSERT_GE(b->x, kPlayfieldLeft) << "frame " << f;
            ASSERT_LE(b->x + b->width, kPlayfieldRight) << "frame " << f;
            ASSERT_GE(b->y, kPlayfieldTop) << "frame " << f;
            ASSERT_LE(b->y + b->height, 240000) << "frame " << f;
        }
    }
    EXPECT_TRUE(entered);
    // A full pool would silently drop shots and thin the patterns out.
    EXPECT_LT(mostInPlay, count);
    EXPECT_GT(mostInPlay, 50);
}

TEST(QuorvaneFlight, EntersFromAboveThenLoopsThroughItsFourPhases) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    std::vector<Phase> seen{boss.state().phase};
    int previousY = boss.boss()->y;
    for (int f = 0; f < 3000; ++f) {
        boss.Step(player.get());
        if (boss.state().phase == Phase::Entering) {
            EXPECT_GT(boss.boss()->y, previousY) << "the entry only ever descends";
            previousY = boss.boss()->y;
        }
        if (boss.state().phase != seen.back()) seen.push_back(boss.state().phase);
    }
    const std::vector<Phase> expected{Phase::Entering, Phase::AimedVolleys, Phase::Rings,
                                      Phase::Spiral,   Phase::Curtain,      Phase::AimedVolleys,
                                      Phase::Rings,    Phase::Spiral};
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<Phase>(seen.begin(), seen.begin() + expected.size()), expected);
}

TEST(QuorvaneFlight, EntryEndsWithoutAJumpIntoThePath) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    ASSERT_GT(StepUntilEntered(boss, player.get()), 0);
    int x = boss.boss()->x;
    int y = boss.boss()->y;
    for (int f = 0; f < 1100; ++f) {
        boss.Step(player.get());
        EXPECT_LE(std::abs(boss.boss()->x - x), 2000) << "frame " << f;
        EXPECT_LE(std::abs(boss.boss()->y - y), 2000) << "frame " << f;
        x = boss.boss()->x;
        y = boss.boss()->y;
    }
}

// Shots newly put in play during each phase, over one loop.
TEST(QuorvaneFlight, EveryFiringPhaseFiresAndTheEntryDoesNot) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, 200000, 400000);
    int fired[5] = {};
    std::vector<int> wasActive(boss.boss()->shotCount, 0);
    for (int f = 0; f < 1300; ++f) {
        const int phase = static_cast<int>(boss.state().phase);
        boss.Step(player.get());
        for (int i = 0; i < boss.boss()->shotCount; ++i) {
            const int active = boss.boss()->shots[i].active != 0;
            if (active && !wasActive[i]) ++fired[phase];
            wasActive[i] = active;
        }
    }
    EXPECT_EQ(fired[static_cast<int>(Phase::Entering)], 0);
    for (Phase p : {Phase::AimedVolleys, Phase::Rings, Phase::Spiral, Phase::Curtain}) {
        EXPECT_GT(fired[static_cast<int>(p)], 40) << "phase " << static_cast<int>(p);
    }
}

// The first fan of the aimed phase: its middle shot flies at the player,
// wherever the player is.
struct AimCase {
    const char* name;
    int playerX;
    int playerY;
};

void PrintTo(const AimCase& c, std::ostream* out) {
    *out << c.name << " (player at " << c.playerX << ", " << c.playerY << ")";
}

class QuorvaneAim : public ::testing::TestWithParam<AimCase> {};

TEST_P(QuorvaneAim, MiddleShotOfTheFirstFanHeadsForThePlayer) {
    Slots slots;
    BossUnderTest boss(slots);
    TestPlayer player(slots, GetParam().playerX, GetParam().playerY);
    // The entry fires nothing, so the first volley takes the lowest five shots.
    ASSERT_GT(StepUntilEntered(boss, player.get()), 0);
    boss.Step(player.get());
    const Shot& middle = boss.boss()->shots[2];
    ASSERT_NE(middle.active, 0);
    const double flight = std::atan2(middle.param2, middle.param);
    // From where the shot was fired: one frame back along its flight.
    const double fromX = middle.x - middle.param + middle.width / 2.0;
    const double fromY = middle.y - middle.param2 + middle.height / 2.0;
    const double toPlayer = std::atan2(quorvane::CentreY(*player.get()) - fromY,
                                       quorvane::CentreX(*player.get()) - fromX);
    double off = std::fabs(flight - toPlayer);
    if (off > M_PI) off = 2 * M_PI - off;
    EXPECT_LT(off * 180.0 / M_PI, 4.0);
}

INSTANTIATE_TEST_SUITE_P(
    PlayerWhereabouts, QuorvaneAim,
    ::testing::Values(AimCase{"BelowCentre", 208000, 400000},
                      AimCase{"FarLeftLow", 40000, 420000},
                      AimCase{"FarRightLow", 376000, 420000},
                      AimCase{"LeftAtBossHeight", 40000, 90000},
                      AimCase{"RightAtBossHeight", 376000, 90000},
                      AimCase{"AboveTheBoss", 208000, 16000}),
    [](const auto& info) { return std::string(info.param.name); });

// Arc tangent and sine must agree, or aimed shots miss by the table's error.
TEST(QuorvaneTrig, ArcTanInvertsTheSineTable) {
    for (int angle = 0; angle < quorvane::kAngleSteps; ++angle) {
        const int dx = quorvane::ScaleByCos(1000000, angle);
        const int dy = quorvane::ScaleBySin(1000000, angle);
        int back = quorvane::ArcTan2(dy, dx);
        int diff = std::abs(back - angle);
        if (diff > quorvane::kAngleSteps / 2) diff = quorvane::kAngleSteps - diff;
        EXPECT_LE(diff, 1) << "angle " << angle << " came back as " << back;
    }
}

TEST(QuorvaneTrig, SineTableMatchesTheRealSineClosely) {
    for (int angle = 0; angle < quorvane::kAngleSteps; ++angle) {
        const double real = std::sin(2 * M_PI * angle / quorvane::kAngleSteps) * quorvane::kTrigOne;
        EXPECT_NEAR(quorvane::Sin(angle), real, 0.51) << "angle " << angle;
    }
}

}  // namespace
