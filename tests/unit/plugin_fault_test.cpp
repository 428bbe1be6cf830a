// What a faulty or extreme boss plug-in can hand the bench, and what the
// bench makes of it: values at the ends of the int range wrap as 32-bit
// arithmetic does (the sanitizer build would stop on an overflow), running
// hit totals stop at INT_MAX, and a null shot array with a positive count is
// no shots at all, reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "draw/frame_step.h"
#include "entity_records.h"
#include "headless_fixture.h"
#include "sim/hits.h"
#include "sim/null_shots.h"
#include "tests/plugins/recorder_boss.h"

namespace {

constexpr int kMax = INT_MAX;
constexpr int kMin = INT_MIN;

TEST(ExtremeValues, SumsWrapAsThirtyTwoBitArithmeticAndTotalsSaturate) {
    const struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"WrapAdd past the top", WrapAdd(kMax, 1), kMin},
        {"WrapAdd past the bottom", WrapAdd(kMin, -1), kMax},
        {"WrapAdd inside the range", WrapAdd(-1500, 999), -501},
        {"WrapSub past the bottom", WrapSub(kMin, 1), kMax},
        {"WrapSub of the extremes", WrapSub(kMax, kMin), -1},
        {"SaturatingAdd stops at the top", SaturatingAdd(kMax - 2, 5), kMax},
        {"SaturatingAdd at the top stays", SaturatingAdd(kMax, 1), kMax},
        {"SaturatingAdd below the top adds", SaturatingAdd(kMax - 5, 5), kMax},
        {"SaturatingAdd plain", SaturatingAdd(40, 2), 42},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ExtremeValues, GeometryOnTheRecordsWraps) {
    Shot e = MakeEntity(kMax, kMin, 2, kMax, kMin, kMax);
    const HitBox box = GetHitBox(&e);
    // 2 - INT_MIN wraps to -2147483646, halved -1073741823, added to INT_MAX.
    EXPECT_EQ(box.left, 1073741824);
    EXPECT_EQ(box.right, 1073741824);  // 2 + INT_MIN, the same
    EXPECT_EQ(box.top, kMin);          // INT_MAX - INT_MAX is 0
    EXPECT_EQ(box.bottom, kMax);       // 2 * INT_MAX wraps to -2, halved -1: INT_MIN - 1
    EXPECT_EQ(GetCenterX(&e), kMin);   // INT_MAX + 1
    EXPECT_EQ(GetCenterY(&e), -1073741825);

    MoveBy(&e, 1, -1);
    EXPECT_EQ(e.x, kMin);
    EXPECT_EQ(e.y, kMax);

    // The right edge INT_MAX + 10 wraps to INT_MIN + 9: not beyond the
    // area's right, but left of its left.
    const Shot far = MakeEntity(kMax, 0, 10, 10);
    EXPECT_EQ(IsOutOfArea(&far, 0, 0, 1000, 1000), 0);
    EXPECT_EQ(IsFullyOutside(&far, 0, 0, 1000, 1000), 1);
}

class PluginFaultFrameTest : public HeadlessKitTest {
protected:
    void TearDown() override {
        SetNullShotsReporter(nullptr);
        HeadlessKitTest::TearDown();
    }
    // Runs `frames` frame steps with the recorder boss set up as given.
    void RunFrames(const RecorderSetup& setup, int frames) {
        RecorderReset(setup);
        Simulation* simulation = CreateSimulation();
        ASSERT_NE(SimulationBoss(simulation), nullptr);
        InitSimulation(simulation);
        KitTestHoldKeys(kKeyZ);
        for (int i = 0; i < frames; ++i) {
            KitClear();
            FrameStep(simulation);
            bossActiveShots_ = CountActiveShots(SimulationBoss(simulation));
        }
        DestroySimulation(simulation);
    }
    int bossActiveShots_ = -1;
};

// Every field of the boss, its shots and the player (which the plug-in is
// handed and may write) at or near the ends of the range, through whole
// frames: moving, firing, hit testing, drawing, outlines and panels. Under
// the sanitizer build any signed overflow stops the test.
TEST_F(PluginFaultFrameTest, ValuesAtTheEndsOfTheRangeGoThroughWholeFrames) {
    const int edges[] = {kMax, kMax - 1, kMin, kMin + 1, kMax / 2 + 1, -1, 0};
    constexpr int kEdges = sizeof edges / sizeof edges[0];
    RecorderSetup setup;
    setup.shotCount = kEdges * kEdges;
    int frame = 0;
    setup.onCall = [&](const std::string& call, Boss* boss, Player* player) {
        if (call != "update") return;
        const int v = edges[frame % kEdges];
        boss->x = v;
        boss->y = edges[(frame + 3) % kEdges];
        boss->width = boss->height = kMax;
        boss->hitWidth = boss->hitHeight = kMin;
        for (int i = 0; i < boss->shotCount; ++i) {
            Shot& s = boss->shots[i];
            s.x = edges[i % kEdges];
            s.y = edges[(i / kEdges) % kEdges];
            s.width = edges[(i + frame) % kEdges];
            s.height = edges[(i + 2) % kEdges];
            s.hitWidth = edges[(i + 4) % kEdges];
            s.hitHeight = edges[(i * 3) % kEdges];
            s.active = 1;
        }
        // The player too: the next frame's move and shots start from here.
        player->x = edges[(frame + 1) % kEdges];
        player->y = edges[(frame + 5) % kEdges];
        player->width = player->height = edges[(frame + 2) % kEdges];
        ++frame;
    };
    RunFrames(setup, 3 * kEdges);
    EXPECT_EQ(frame, 3 * kEdges);
    EXPECT_EQ(bossActiveShots_, kEdges * kEdges);
}

// A boss whose shots are all on the player every frame: the totals grow by
// the count each frame, so the tally is really fed; SaturatingAdd above
// shows where they stop.
TEST_F(PluginFaultFrameTest, HitTotalsAddUpFrameByFrame) {
    RecorderSetup setup;
    setup.shotCount = 7;
    setup.onCall = [](const std::string& call, Boss* boss, Player* player) {
        if (call != "update") return;
        // The recorder's 16000 shot with an 8000 hit box, centred on the
        // player's 32000 sprite: the two hit boxes coincide.
        for (int i = 0; i < boss->shotCount; ++i) {
            boss->shots[i].x = player->x + 8000;
            boss->shots[i].y = player->y + 8000;
            boss->shots[i].active = 1;
        }
    };
    RunFrames(setup, 4);
    EXPECT_EQ(CurrentHitTally()->playerHitsThisFrame, 7);
    EXPECT_EQ(CurrentHitTally()->playerHitsTotal, 28);
}

std::vector<int> g_reported;
void RecordReport(int shotCount) { g_reported.push_back(shotCount); }

// shots == nullptr with shotCount 5: every walk (counting, hit tests,
// drawing, outlines, panel) takes it as no shots, frame after frame, and the
// host hears of it once.
TEST_F(PluginFaultFrameTest, NullShotsWithACountAreNoShotsAndReportedOnce) {
    g_reported.clear();
    SetNullShotsReporter(RecordReport);
    RecorderSetup setup;
    setup.shotCount = 5;
    setup.nullShots = true;
    RunFrames(setup, 6);
    EXPECT_EQ(g_reported, std::vector<int>{5});
    EXPECT_EQ(bossActiveShots_, 0);
    EXPECT_EQ(CurrentHitTally()->playerHitsTotal, 0);
    EXPECT_TRUE(NullShotsSeen());

    // A new run in the same process (the state reset between runs) is told again.
    ResetFrameState();
    RunFrames(setup, 2);
    EXPECT_EQ(g_reported, (std::vector<int>{5, 5}));
}

// Without a reporter the note still reaches stderr, in one line.
TEST_F(PluginFaultFrameTest, NullShotsWithoutAReporterGoToStderrOnce) {
    SetNullShotsReporter(nullptr);
    RecorderSetup setup;
    setup.shotCount = 3;
    setup.nullShots = true;
    testing::internal::CaptureStderr();
    RunFrames(setup, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shotCount 3"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A count of 0 or less with a null array is a boss without shots, as the
// records allow: nothing is reported.
TEST_F(PluginFaultFrameTest, NoShotsAtAllIsNotAFault) {
    for (int count : {0, -3}) {
        g_reported.clear();
        SetNullShotsReporter(RecordReport);
        RecorderSetup setup;
        setup.shotCount = count;
        setup.nullShots = true;
        RunFrames(setup, 2);
        EXPECT_TRUE(g_reported.empty()) << count;
        EXPECT_FALSE(NullShotsSeen()) << count;
    }
}

}  // namespace
