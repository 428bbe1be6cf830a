// The data behind the panels: graph rings and their figures, the timeline's
// jumps, hit marks and zoom, the clip's range and file name, the rebuild
// detector that decides when to reload, the inspector's change marks and
// shot filter, the frame's place in the window, what the window keeps
// between runs and the Files tab's list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "lab/workbench/frame_placement.h"
#include "lab/workbench/lab_files.h"
#include "lab/workbench/window_settings.h"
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

namespace {

// ---- the timeline's zoom ---------------------------------------------------

TEST(TimelineViewTest, ZoomsAboutTheFramePointedAtAndFollowsTheFight) {
    TimelineView view;
    EXPECT_EQ(TimelineShown(view, 212400).first, 0);
    EXPECT_EQ(TimelineShown(view, 212400).last, 212400) << "not zoomed: the whole session";
    // In by four about frame 100000: it stays under the pointer.
    const TimelineSpan whole = TimelineShown(view, 212400);
    const float before = TimelineX(whole, 100000, 0, 1000);
    ZoomTimeline(&view, 100000, 0.25f, 212400);
    const TimelineSpan in = TimelineShown(view, 212400);
    EXPECT_EQ(in.last - in.first, 53100);
    EXPECT_NEAR(TimelineX(in, 100000, 0, 1000), before, 1.0f);
    EXPECT_EQ(TimelineFrameAt(in, before, 0, 1000), 100000);
    // Never fewer than the least, never outside the session.
    for (int i = 0; i < 20; ++i) ZoomTimeline(&view, 212000, 0.1f, 212400);
    const TimelineSpan least = TimelineShown(view, 212400);
    EXPECT_EQ(least.last - least.first, kTimelineLeastFrames);
    EXPECT_LE(least.last, 212400);
    // The fight playing past the stretch shown moves it along.
    FollowTimeline(&view, 150000, 212400);
    const TimelineSpan followed = TimelineShown(view, 212400);
    EXPECT_TRUE(followed.first <= 150000 && 150000 <= followed.last);
    EXPECT_EQ(followed.last - followed.first, kTimelineLeastFrames);
    // Out past the whole: the zoom is gone.
    ZoomTimeline(&view, 150000, 1e6f, 212400);
    EXPECT_EQ(view.last, -1);
    // A session shorter than the least is shown whole.
    TimelineView shortOne;
    ZoomTimeline(&shortOne, 10, 0.1f, 40);
    EXPECT_EQ(TimelineShown(shortOne, 40).last, 40);
}

// ---- the frame in the window -----------------------------------------------

TEST(FramePlacementTest, WholeStepsByDefaultFillWhenAsked) {
    struct Case {
        int width, height;
        bool fit;
        float scale;
        int left, top;
    };
    const Case cases[] = {
        {640, 480, false, 1.0f, 0, 0},
        {1200, 810, false, 1.0f, 280, 165},    // the trial's 1580 by 960 window: whole steps leave margins
        {1200, 810, true, 1.6875f, 60, 0},     // fit fills its height
        {1280, 960, false, 2.0f, 0, 0},
        {500, 300, false, 1.0f, 0, 0},         // too small: held at the corner
    };
    for (const Case& c : cases) {
        const FramePlacement p = PlaceFrame(0, 0, c.width, c.height, c.fit);
        EXPECT_FLOAT_EQ(p.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(p.left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(p.top, c.top) << c.width << "x" << c.height;
    }
    // A window point back to the frame pixel under it, the frame's edges
    // included and nothing beyond.
    const FramePlacement fitted = PlaceFrame(0, 0, 1200, 810, true);
    int x = -1;
    int y = -1;
    ASSERT_TRUE(FramePixelAt(fitted, FrameWindowX(fitted, 321) + 1, FrameWindowY(fitted, 123) + 1, &x, &y));
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 123);
    EXPECT_TRUE(FramePixelAt(fitted, FrameWindowX(fitted, 639), FrameWindowY(fitted, 479), &x, &y));
    EXPECT_FALSE(FramePixelAt(fitted, fitted.left - 1, fitted.top, &x, &y));
    EXPECT_FALSE(FramePixelAt(fitted, FrameWindowX(fitted, 640), fitted.top, &x, &y));
}

// ---- what the window keeps ---------------------------------------------------

TEST(WindowSettingsTest, KeptAndReadBackAndLenientWithWhatIsAmiss) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("window_settings_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    const std::string path = (folder / "veldrake-lab" / "window.json").string();
    WindowSettings settings;
    settings.panelWidth = 512;
    settings.fitFrame = true;
    for (int i = 0; i < 12; ++i) NoteRecentFile(&settings, (folder / ("r" + std::to_string(i) + ".vrec")).string());
    NoteRecentFile(&settings, (folder / "r3.vrec").string());
    ASSERT_EQ(settings.recent.size(), kRecentFilesKept);
    EXPECT_EQ(settings.recent[0], (folder / "r3.vrec").string()) << "a file noted again comes first, once";
    std::string error;
    ASSERT_TRUE(WriteWindowSettings(path, settings, &error)) << error;
    const WindowSettings back = ReadWindowSettings(path);
    EXPECT_EQ(back.panelWidth, 512);
    EXPECT_TRUE(back.fitFrame);
    EXPECT_EQ(back.recent, settings.recent);

    // What is amiss takes its default; the rest is kept.
    const std::pair<const char*, int> amiss[] = {
        {R"({"panel_width": 12, "fit_frame": "yes"})", kDefaultSidePanelWidth},
        {R"({"panel_width": 450.5})", kDefaultSidePanelWidth},
        {R"([1, 2])", kDefaultSidePanelWidth},
        {"not json at all", kDefaultSidePanelWidth},
        {R"({"panel_width": 333, "recent": [1, "a.vrec"]})", 333},
    };
    for (const auto& [text, width] : amiss) {
        { std::ofstream(path) << text; }
        const WindowSettings read = ReadWindowSettings(path);
        EXPECT_EQ(read.panelWidth, width) << text;
        EXPECT_FALSE(read.fitFrame) << text;
    }
    EXPECT_EQ(ReadWindowSettings(path).recent, std::vector<std::string>{"a.vrec"});
    EXPECT_EQ(ReadWindowSettings((folder / "none.json").string()).panelWidth, kDefaultSidePanelWidth);
    std::filesystem::remove_all(folder);
}

TEST(LabFilesTest, ListsRecentRecordingsAndAutosavesEachOnce) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lab_files_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "elsewhere");
    const std::string boss = (folder / "libBoss.so").string();
    for (const char* name : {"libBoss.so", "b.vrec", "a.vrec", "notes.txt", "libBoss.autosave-20260101-000000-10f.vrec",
                             "libBoss.autosave-20260102-000000-20f.vrec", "libOther.autosave-20260103-000000-5f.vrec"}) {
        std::ofstream(folder / name) << "x";
    }
    std::ofstream(folder / "elsewhere" / "kept.vrec") << "x";
    const std::vector<std::string> recent = {(folder / "elsewhere" / "kept.vrec").string(), (folder / "b.vrec").string(),
                                             (folder / "gone.vrec").string()};
    std::vector<std::pair<LabFileKind, std::string>> listed;
    for (const LabFileEntry& entry : ListLabFiles(boss, recent)) listed.emplace_back(entry.kind, entry.name);
    const std::vector<std::pair<LabFileKind, std::string>> expected = {
        {LabFileKind::kRecent, "kept.vrec"},
        {LabFileKind::kRecent, "b.vrec"},
        {LabFileKind::kRecording, "a.vrec"},
        {LabFileKind::kRecording, "libOther.autosave-20260103-000000-5f.vrec"},
        {LabFileKind::kAutosave, "libBoss.autosave-20260102-000000-20f.vrec"},
        {LabFileKind::kAutosave, "libBoss.autosave-20260101-000000-10f.vrec"},
    };
    EXPECT_EQ(listed, expected);
    std::filesystem::remove_all(folder);
}

}  // namespace
