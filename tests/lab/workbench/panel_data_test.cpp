// The data behind the panels: graph rings and their figures, the timeline's
// jumps and hit marks, the clip's range and file name, the rebuild detector that
// decides when to reload, and the inspector's change marks and shot filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "lab/workbench/clip_range.h"
#include "lab/workbench/graph_series.h"
#include "lab/workbench/previous_records.h"
#include "lab/workbench/rebuild_detector.h"
#include "lab/workbench/timeline.h"

namespace {

// ---- graphs ---------------------------------------------------------------

TEST(GraphSeriesTest, EmptyRingHasZeroFigures) {
    static GraphSeries series;
    ClearGraph(&series);
    float scratch[kGraphFrames];
    const GraphFigures figures = SummariseGraph(&series, scratch);
    EXPECT_EQ(figures.median, 0.0f);
    EXPECT_EQ(figures.max, 0.0f);
}

TEST(GraphSeriesTest, FiguresCoverOnlyTheLastTenSeconds) {
    static GraphSeries series;
    ClearGraph(&series);
    // A spike long ago, then a full ring of 1..kGraphFrames: the spike has
    // scrolled out and the max is the newest value.
    PushGraph(&series, 1e6f);
    for (int i = 1; i <= kGraphFrames; ++i) PushGraph(&series, static_cast<float>(i));
    float scratch[kGraphFrames];
    const GraphFigures figures = SummariseGraph(&series, scratch);
    EXPECT_EQ(figures.max, static_cast<float>(kGraphFrames));
    EXPECT_FLOAT_EQ(figures.mean, (kGraphFrames + 1) / 2.0f);
    EXPECT_EQ(figures.median, static_cast<float>(kGraphFrames / 2 + 1));
    EXPECT_EQ(series.count, kGraphFrames);
    // The plot starts at the oldest value still held.
    EXPECT_EQ(series.values[GraphOldest(&series)], 1.0f);
}

TEST(GraphSeriesTest, PartlyFilledRingSummarisesWhatItHolds) {
    static GraphSeries series;
    ClearGraph(&series);
    for (float v : {5.0f, 1.0f, 9.0f}) PushGraph(&series, v);
    float scratch[kGraphFrames];
    const GraphFigures figures = SummariseGraph(&series, scratch);
    EXPECT_EQ(figures.median, 5.0f);
    EXPECT_EQ(figures.max, 9.0f);
    EXPECT_EQ(figures.mean, 5.0f);
    EXPECT_EQ(GraphOldest(&series), 0);
}

// ---- timeline -------------------------------------------------------------

struct MoveCase {
    TimelineMove move;
    int current;
    int last;
    int expected;
};

// Test lists name a case by what it does: "ForwardSecond_from_480_of_500".
void PrintTo(const MoveCase& c, std::ostream* out) {
    static const char* const kMoves[] = {"BackOne", "BackSecond", "ForwardSecond", "ToStart", "ToEnd"};
    *out << kMoves[static_cast<int>(c.move)] << "_from_" << c.current << "_of_" << c.last;
}

class TimelineMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TimelineMoveTest, LandsWithinTheRecording) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(TimelineTarget(c.move, c.current, c.last), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, TimelineMoveTest,
    ::testing::Values(MoveCase{TimelineMove::kBackOne, 100, 100, 99},
                      MoveCase{TimelineMove::kBackOne, 0, 0, 0},
                      MoveCase{TimelineMove::kBackSecond, 100, 500, 100 - kFramesPerSecond},
                      MoveCase{TimelineMove::kBackSecond, 20, 500, 0},
                      MoveCase{TimelineMove::kForwardSecond, 100, 500, 100 + kFramesPerSecond},
                      MoveCase{TimelineMove::kForwardSecond, 480, 500, 500},
                      MoveCase{TimelineMove::kForwardSecond, 500, 500, 500},
                      MoveCase{TimelineMove::kToStart, 300, 500, 0},
                      MoveCase{TimelineMove::kToEnd, 300, 500, 500}));

TEST(TimelineTest, HitMarksLandInTheBinOfTheirFrame) {
    // Hits at frames 1, 50 and 100 of 100 frames on a 10-wide timeline.
    std::vector<int> hits(101, 0);
    hits[1] = 2;
    hits[50] = 1;
    hits[100] = 3;
    int bins[10];
    BinHitMarks(100, [&](int frame) { return hits[frame]; }, bins, 10);
    EXPECT_EQ(std::vector<int>(bins, bins + 10), (std::vector<int>{2, 0, 0, 0, 1, 0, 0, 0, 0, 3}));
}

TEST(TimelineTest, ShortSessionOnAWideTimelineKeepsEveryHit) {
    std::vector<int> hits = {0, 1, 1, 1};
    int bins[400];
    BinHitMarks(3, [&](int frame) { return hits[frame]; }, bins, 400);
    int total = 0;
    for (int b : bins) total += b;
    EXPECT_EQ(total, 3);
    EXPECT_EQ(bins[0], 1);
    EXPECT_EQ(bins[399], 0);
}

struct FrameAtCase {
    float x;
    int frames;
    int expected;
};

// A timeline from x = 100 to x = 500 (400 pixels).
TEST(TimelineTest, TheFrameUnderThePointerIsTheNearestAndStaysInTheSession) {
    const FrameAtCase cases[] = {
        {100.0f, 800, 0},   {500.0f, 800, 800},  {300.0f, 800, 400}, {300.4f, 800, 401},
        {40.0f, 800, 0},    {900.0f, 800, 800},  {101.0f, 3, 0},     {167.0f, 3, 1},
        {300.0f, 0, 0},
    };
    for (const FrameAtCase& c : cases) {
        EXPECT_EQ(TimelineFrameAt(c.x, 100.0f, 500.0f, c.frames), c.expected) << "x " << c.x << ", " << c.frames;
    }
}

// ---- the clip's range ------------------------------------------------------

struct RangeCase {
    const char* name;
    int in;  // -1: not set
    int out;
    int recorded;
    ClipFrames expected;
};

TEST(ClipRangeTest, MarksGiveTheFramesWithinTheRecordingAsItIsNow) {
    const RangeCase cases[] = {
        {"no marks: the whole session", -1, -1, 500, {0, 500}},
        {"in only: to the last frame", 100, -1, 500, {100, 500}},
        {"out only: from frame 0", -1, 400, 500, {0, 400}},
        {"both", 100, 400, 500, {100, 400}},
        {"out set before in", 400, 100, 500, {100, 400}},
        {"one frame", 250, 250, 500, {250, 250}},
        {"the recording lost its end", 300, 450, 200, {200, 200}},
        {"out past the end", 120, 450, 200, {120, 200}},
        {"an empty session", -1, -1, 0, {0, 0}},
    };
    for (const RangeCase& c : cases) {
        ClipRange range;
        if (c.in >= 0) SetClipIn(&range, c.in);
        if (c.out >= 0) SetClipOut(&range, c.out);
        const ClipFrames frames = ResolveClipRange(range, c.recorded);
        EXPECT_EQ(frames.first, c.expected.first) << c.name;
        EXPECT_EQ(frames.last, c.expected.last) << c.name;
        EXPECT_EQ(ClipFrameCount(frames), c.expected.last - c.expected.first + 1) << c.name;
    }
    ClipRange range;
    SetClipIn(&range, 10);
    SetClipOut(&range, 20);
    ClearClipRange(&range);
    EXPECT_EQ(ResolveClipRange(range, 70).first, 0);
    EXPECT_EQ(ResolveClipRange(range, 70).last, 70);
}

TEST(ClipRangeTest, TheFileNameSaysTheFramesAndWhetherTheLayerIsIn) {
    struct Case {
        const char* folder;
        const char* boss;
        ClipFrames frames;
        bool layer;
        ClipFormat format;
        const char* expected;
    };
    const Case cases[] = {
        {"shots", "/home/a/build/libQuorvane.so", {100, 400}, true, ClipFormat::kMp4,
         "shots/libQuorvane-frames100-400-layer.mp4"},
        {"shots", "/home/a/build/libQuorvane.so", {100, 400}, false, ClipFormat::kMp4,
         "shots/libQuorvane-frames100-400.mp4"},
        {"", "libQuorvane.so", {0, 0}, false, ClipFormat::kGif, "./libQuorvane-frames0-0.gif"},
        {"/tmp/", "/x/my.boss.so", {5, 9}, false, ClipFormat::kWebm, "/tmp/my-frames5-9.webm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipPath(c.folder, c.boss, c.frames, c.layer, c.format), c.expected);
        // The name is one the clip writer takes.
        ClipFormat told;
        std::string error;
        ASSERT_TRUE(ClipFormatOfPath(c.expected, &told, &error)) << error;
        EXPECT_EQ(told, c.format);
    }
}

// ---- the rebuild detector ---------------------------------------------------

constexpr FileStamp kBuild1{true, 1000, 111};
constexpr FileStamp kHalfWritten{true, 400, 222};
constexpr FileStamp kBuild2{true, 1200, 333};
constexpr FileStamp kGone{false, 0, 0};

TEST(RebuildDetectorTest, UntouchedFileIsNeverReloaded) {
    RebuildDetector detector = MakeRebuildDetector(kBuild1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(PollRebuildDetector(&detector, kBuild1, 100), RebuildVerdict::kUnchanged);
}

TEST(RebuildDetectorTest, ReloadsOnlyOnceTheNewBuildHasHeldStill) {
    RebuildDetector detector = MakeRebuildDetector(kBuild1);
    EXPECT_EQ(PollRebuildDetector(&detector, kHalfWritten, 100), RebuildVerdict::kSettling);
    EXPECT_EQ(PollRebuildDetector(&detector, kHalfWritten, 100), RebuildVerdict::kSettling);
    // Still growing: the wait starts again.
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kSettling);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kSettling);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kSettling);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kReload);
    MarkBossReloaded(&detector, kBuild2);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kUnchanged);
}

TEST(RebuildDetectorTest, MissingFileIsWaitedForNotLoaded) {
    RebuildDetector detector = MakeRebuildDetector(kBuild1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PollRebuildDetector(&detector, kGone, 100), RebuildVerdict::kUnchanged);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kSettling);
}

TEST(RebuildDetectorTest, RejectedBuildIsNotRetriedUntilItChanges) {
    RebuildDetector detector = MakeRebuildDetector(kBuild1);
    for (int i = 0; i < 4; ++i) PollRebuildDetector(&detector, kHalfWritten, 100);
    ASSERT_EQ(PollRebuildDetector(&detector, kHalfWritten, 100), RebuildVerdict::kReload);
    MarkBossRejected(&detector, kHalfWritten);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(PollRebuildDetector(&detector, kHalfWritten, 100), RebuildVerdict::kUnchanged);
    }
    for (int i = 0; i < 3; ++i) PollRebuildDetector(&detector, kBuild2, 100);
    EXPECT_EQ(PollRebuildDetector(&detector, kBuild2, 100), RebuildVerdict::kReload);
}

// ---- inspector -------------------------------------------------------------

TEST(PreviousRecordsTest, MarksExactlyTheFieldsTheFrameChanged) {
    Shot playerShots[3]{};
    Shot bossShots[2]{};
    Player player{};
    player.shots = playerShots;
    player.shotCount = 3;
    Boss boss{};
    boss.shots = bossShots;
    boss.shotCount = 2;
    GraphicTable table{};
    Simulation records{&table, &player, &boss};

    static PreviousRecords previous;
    PreparePreviousRecords(&previous, &records);
    // Nothing to compare with yet: nothing stands out.
    boss.x = 5;
    EXPECT_EQ(ChangedBossFields(&previous, &boss), 0u);

    RememberRecords(&previous, &records);
    boss.x += 1000;
    boss.param = 7;
    player.y -= 4000;
    bossShots[1].param2 = 9;
    bossShots[1].active = 1;
    EXPECT_EQ(ChangedBossFields(&previous, &boss), kFieldX | kFieldParam);
    EXPECT_EQ(ChangedPlayerFields(&previous, &player), unsigned{kFieldY});
    EXPECT_EQ(ChangedShotFields(&previous, 1, 0, &bossShots[0]), 0u);
    EXPECT_EQ(ChangedShotFields(&previous, 1, 1, &bossShots[1]), kFieldActive | kFieldParam2);
    EXPECT_EQ(ChangedShotFields(&previous, 0, 2, &playerShots[2]), 0u);

    ForgetRecords(&previous);
    EXPECT_EQ(ChangedBossFields(&previous, &boss), 0u);
}

TEST(PreviousRecordsTest, ShotListFiltersThoseInPlayAndSurvivesANullArray) {
    Shot shots[5]{};
    shots[1].active = 1;
    shots[4].active = 2;
    int out[5];
    EXPECT_EQ(ListShots(shots, 5, false, out), 5);
    ASSERT_EQ(ListShots(shots, 5, true, out), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(ListShots(nullptr, 5, false, out), 0);
}

}  // namespace
