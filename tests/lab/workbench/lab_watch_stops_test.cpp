// The Watch and the stops on a headless session: the boss's own variables
// read at the frame on screen, the selection kept by name, graphs filled by
// replaying; stops that land on exactly the frame at x1 and at x8, and the
// search back for the last one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lab/debug/debug_info.h"
#include "lab/session/host_session.h"
#include "lab/workbench/lab_controller.h"
#include "sim/hits.h"
#include "tests/lab/workbench/lab_controller_fixture.h"

namespace {

const LabWatchEntry* Entry(const LabController* lab, const std::string& expression) {
    for (const LabWatchEntry& entry : lab->bossWatch.entries) {
        if (entry.expression == expression) return &entry;
    }
    return nullptr;
}

// ---- the Watch ---------------------------------------------------------------

TEST_F(LabControllerTest, TheWatchShowsTheBossesOwnValuesFrameByFrame) {
    const std::string boss = InstallFile(LAB_WATCH_BOSS, "WatchBoss.so");
    Open(boss);
    ASSERT_TRUE(lab_->bossWatch.hasDebugInfo) << lab_->bossWatch.notice;
    std::string error;
    for (const char* expression : {"g_frames", "quorvane::g_state.timer", "pool.shots[3].x", "Sweep()::angle",
                                   "g_null[0]", "phase"}) {
        ASSERT_TRUE(AddLabWatch(&lab_->bossWatch, expression, &error)) << expression << ": " << error;
    }
    EXPECT_FALSE(AddLabWatch(&lab_->bossWatch, "g_framez", &error));
    EXPECT_NE(error.find("g_framez"), std::string::npos) << error;

    for (int frame = 1; frame <= 12; ++frame) {
        PlayLive(1);
        SCOPED_TRACE(frame);
        EXPECT_EQ(Entry(lab_, "g_frames")->value.text, std::to_string(frame));
        EXPECT_EQ(Entry(lab_, "quorvane::g_state.timer")->value.text, std::to_string(100 - frame));
        EXPECT_EQ(Entry(lab_, "pool.shots[3].x")->value.text, std::to_string(frame * 1000));
        EXPECT_EQ(Entry(lab_, "Sweep()::angle")->value.text, std::to_string(10 + 7 * frame));
        EXPECT_EQ(Entry(lab_, "g_null[0]")->value.text, "unreadable");
        // A watch just added has nothing to compare with at its first frame.
        if (frame == 1) continue;
        EXPECT_TRUE(Entry(lab_, "g_frames")->changed);
        // The phase moves every fourth frame: only then is it marked.
        EXPECT_EQ(Entry(lab_, "phase")->changed, frame % 4 == 0);
    }
    // A rewind shows the values of the frame it lands on, nothing changed.
    ASSERT_TRUE(SeekLab(lab_, 5));
    EXPECT_EQ(Entry(lab_, "g_frames")->value.text, "5");
    EXPECT_FALSE(Entry(lab_, "g_frames")->changed);

    // The selection is kept beside the boss and comes back by name.
    std::string autosaved;
    lab_->unsaved = false;
    ASSERT_TRUE(CloseLab(lab_, &autosaved, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(LabWatchFile(boss)));
    Open(boss);
    ASSERT_EQ(lab_->bossWatch.entries.size(), 6u);
    EXPECT_EQ(lab_->bossWatch.entries[2].expression, "pool.shots[3].x");
    EXPECT_TRUE(lab_->bossWatch.entries[2].compiled);
}

TEST_F(LabControllerTest, AStrippedBuildSaysOnceThatItHasNoDebugInformation) {
    Open(InstallFile(LAB_WATCH_BOSS_STRIPPED, "WatchBoss.so"));
    EXPECT_FALSE(lab_->bossWatch.hasDebugInfo);
    EXPECT_EQ(lab_->bossWatch.notice, kNoDebugInfoNotice);
    std::string error;
    EXPECT_FALSE(AddLabWatch(&lab_->bossWatch, "g_frames", &error));
}

TEST_F(LabControllerTest, AGraphedValueIsFilledOverTheWholeSessionByReplaying) {
    Open(InstallFile(LAB_WATCH_BOSS, "WatchBoss.so"));
    std::string error;
    ASSERT_TRUE(AddLabWatch(&lab_->bossWatch, "quorvane::g_state.timer", &error)) << error;
    PlayLive(40);
    // Graphed only now: the frames played before are not known yet.
    SetLabWatchGraphed(&lab_->bossWatch, 0, true);
    ASSERT_TRUE(SeekLab(lab_, 20));
    EXPECT_TRUE(LabWatchSeriesIncomplete(lab_->bossWatch, LabRecordedFrames(lab_)));
    ASSERT_TRUE(FillLabWatchGraphs(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 20) << "filling leaves the frame on screen";
    EXPECT_FALSE(LabWatchSeriesIncomplete(lab_->bossWatch, 40));
    const LabWatchEntry& timer = lab_->bossWatch.entries[0];
    for (int frame = 1; frame <= 40; ++frame) EXPECT_EQ(timer.series[static_cast<std::size_t>(frame)], 100 - frame);
}

// A boss of the template's shape: its state behind the Boss*, watched as
// `boss`. A watch added while paused reads at once; when the plug-in fails,
// the values it left are read from its host before it is ended, beside
// those of the last good frame on screen.
TEST_F(LabControllerTest, TheWatchReadsTheTemplatesStateWhenAddedAndAsItFails) {
    Open(InstallFile(LAB_TRIAL_CRASH, "TrialBoss.so"));
    PlayLive(20);
    std::string error;
    ASSERT_TRUE(WatchLabExpression(lab_, "boss.frame", &error)) << error;
    EXPECT_EQ(Entry(lab_, "boss.frame")->value.text, "20") << "paused, read the moment it was added";
    ASSERT_TRUE(WatchLabExpression(lab_, "((TrialState*)boss)->phaseStart[1]", &error)) << error;
    ASSERT_TRUE(SeekLab(lab_, 0));
    EXPECT_EQ(Entry(lab_, "boss.frame")->value.text, "0");

    // Frame 600 faults: played to it at x4, a pass runs into it.
    std::vector<std::uint8_t> input(600, 0x10);
    SetHostSessionInput(lab_->session, input);
    SetSpeed(&lab_->time, 5);
    SetPaused(&lab_->time, false);
    for (int pass = 0; pass < 400 && LabFailure(lab_).kind == HostFailureKind::kNone; ++pass) RunLabPass(lab_, 0);
    ASSERT_EQ(LabFailure(lab_).frame, 600) << LabFailure(lab_).line;
    EXPECT_EQ(LabFrame(lab_), 599) << "the last good frame on screen";
    const LabWatch& watch = lab_->bossWatch;
    EXPECT_TRUE(watch.valuesValid);
    EXPECT_EQ(Entry(lab_, "boss.frame")->value.text, "599");
    ASSERT_TRUE(watch.hasFailureValues);
    EXPECT_EQ(watch.failureFrame, 600);
    EXPECT_EQ(Entry(lab_, "boss.frame")->failed.text, "600") << "the plug-in counted the frame it failed in";
    EXPECT_EQ(Entry(lab_, "((TrialState*)boss)->phaseStart[1]")->failed.text, "150");

    // Moves past the failure go no further than the last good frame, and say why.
    EXPECT_FALSE(SeekLab(lab_, 600));
    EXPECT_EQ(LabFrame(lab_), 599);
    EXPECT_NE(lab_->notice.text.find("not to frame 600: this build fails at frame 600 (segmentation fault at 0x0); this is frame 599"), std::string::npos)
        << lab_->notice.text;
    ASSERT_TRUE(SeekLab(lab_, 500));
    EXPECT_TRUE(JumpLab(lab_, 200));
    EXPECT_EQ(LabFrame(lab_), 599);
    EXPECT_NE(lab_->notice.text.find("going to frame 599, the last good one"), std::string::npos) << lab_->notice.text;
    // The failure values belong to the failure: a restart forgets them.
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_FALSE(lab_->bossWatch.hasFailureValues);
}

// ---- stops -------------------------------------------------------------------

struct StopCase {
    const char* name;
    const char* boss;          // the plug-in
    std::function<LabStop()> make;
    // Whether frame `frame`'s figures and the boss's g_frames meet the stop.
    std::function<bool(const FrameStats& stats, int frame)> meets;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

LabStop Kind(LabStopKind kind, int number = 0) {
    LabStop stop;
    stop.kind = kind;
    stop.number = number;
    return stop;
}

LabStop Condition(const char* text) {
    LabStop stop;
    std::string error;
    EXPECT_TRUE(ParseLabStopCondition(text, &stop, &error)) << error;
    return stop;
}

const StopCase kStops[] = {
    {"frame", VELDRAKE_SAMPLE_BOSS, [] { return Kind(LabStopKind::kFrame, 77); },
     [](const FrameStats&, int frame) { return frame == 77; }},
    {"player_hit", VELDRAKE_SAMPLE_BOSS, [] { return Kind(LabStopKind::kPlayerHit); },
     [](const FrameStats& s, int) { return s.hitsOnPlayer > 0; }},
    {"boss_hit", LAB_FAULT_NONE, [] { return Kind(LabStopKind::kBossHit); },
     [](const FrameStats& s, int) { return s.hitsOnBoss > 0; }},
    {"shots", VELDRAKE_SAMPLE_BOSS, [] { return Kind(LabStopKind::kShots, 40); },
     [](const FrameStats& s, int) { return s.bossShots > 40; }},
    {"export_time", LAB_FAULT_SLOW, [] { return Kind(LabStopKind::kExportTime, 20000); },
     [](const FrameStats&, int frame) { return frame == 61; }},
    {"value_changes", LAB_WATCH_BOSS, [] { return Condition("phase changes"); },
     [](const FrameStats&, int frame) { return frame % 4 == 0; }},
    // A comparison stops where it becomes true, once; "while true" on every
    // frame it holds.
    {"comparison", LAB_WATCH_BOSS, [] { return Condition("quorvane::g_state.timer <= 70"); },
     [](const FrameStats&, int frame) { return 100 - frame <= 70 && !(100 - (frame - 1) <= 70); }},
    {"comparison_while_true", LAB_WATCH_BOSS,
     [] {
         LabStop stop = Condition("quorvane::g_state.timer <= 70");
         stop.whileTrue = true;
         return stop;
     },
     [](const FrameStats&, int frame) { return 100 - frame <= 70; }},
};

class LabStopTest : public LabControllerTest, public ::testing::WithParamInterface<StopCase> {
protected:
    // Every frame up to `to` that meets the stop, played out on a session
    // of its own with the same input, without stops.
    std::vector<int> Meetings(const StopCase& c, int to) {
        HostOpenFailure how;
        std::string error;
        HostFailure failure;
        HostSession* session = OpenHostSession(c.boss, HostSessionOptions{}, &how, &error, &failure);
        EXPECT_NE(session, nullptr) << error;
        if (session == nullptr) return {};
        std::vector<std::uint8_t> input;
        for (int f = 0; f < to; ++f) input.push_back(ScriptedPad(f));
        SetHostSessionInput(session, input);
        struct Seen {
            const StopCase* c;
            std::vector<int> frames;
        } seen{&c, {}};
        HostAdvance advance;
        advance.listener.context = &seen;
        advance.listener.frame = [](void* context, int frameIndex, const FrameStats& stats) {
            auto* s = static_cast<Seen*>(context);
            if (s->c->meets(stats, frameIndex + 1)) s->frames.push_back(frameIndex + 1);
        };
        EXPECT_TRUE(StartHostAdvance(session, to, advance));
        EXPECT_EQ(WaitHostSession(session), HostPoll::kDone);
        CloseHostSession(session);
        return seen.frames;
    }
};

// Forward at x1 and with fast-forward held (x8): the fight pauses on exactly
// the frame that meets the stop, and the timeline marks it.
TEST_P(LabStopTest, APassPausesOnExactlyTheFrameThatMeetsIt) {
    const StopCase& c = GetParam();
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "x8" : "x1");
        Open(InstallFile(c.boss, "StopBoss.so"));
        lab_->stops.stops.push_back(c.make());
        CompileLabStops(&lab_->stops, lab_->bossWatch.info);
        ASSERT_TRUE(lab_->stops.stops.back().kind != LabStopKind::kWatch || lab_->stops.stops.back().compiled)
            << lab_->stops.stops.back().error;
        const std::vector<int> meetings = Meetings(c, 600);
        ASSERT_FALSE(meetings.empty()) << "the stop must be met in the first 600 frames";
        const int expected = meetings.front();

        // The same input as the ground truth's, frame for frame, at any speed.
        std::vector<std::uint8_t> input;
        for (int f = 0; f < 600; ++f) input.push_back(ScriptedPad(f));
        SetHostSessionInput(lab_->session, input);
        SetPaused(&lab_->time, false);
        SetFastForward(&lab_->time, fast);
        for (int pass = 0; pass < 700 && !lab_->time.paused; ++pass) RunLabPass(lab_, 0);
        EXPECT_EQ(LabFrame(lab_), expected);
        EXPECT_TRUE(lab_->time.paused);
        ASSERT_FALSE(lab_->stops.marks.empty());
        EXPECT_EQ(lab_->stops.marks.back(), expected);

        std::string autosaved;
        std::string error;
        lab_->unsaved = false;
        CloseLab(lab_, &autosaved, &error);
    }
}

// Backwards: from a later frame, the search replays the session and lands on
// the last frame before it that meets the stop.
TEST_P(LabStopTest, FindPreviousLandsOnTheLastMeetingBeforeTheFrameOnScreen) {
    const StopCase& c = GetParam();
    Open(InstallFile(c.boss, "StopBoss.so"));
    PlayLive(300);
    lab_->stops.stops.push_back(c.make());
    CompileLabStops(&lab_->stops, lab_->bossWatch.info);
    // The ground truth: the last meeting up to 299.
    const std::vector<int> meetings = Meetings(c, 299);
    const int last = meetings.empty() ? -1 : meetings.back();
    ASSERT_TRUE(FindPreviousLabStop(lab_) || last < 0) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), last < 0 ? 300 : last);
}

// The stops are kept with the watch list, and found again on the next
// open; the marks a stop left belong to their session.
TEST_F(LabControllerTest, StopsAreKeptWithTheWatchListAndTheirMarksWithTheirSession) {
    const std::string boss = InstallFile(LAB_TRIAL_PLAIN, "TrialBoss.so");
    Open(boss);
    lab_->stops.stops.push_back(Condition("boss->phase > 1"));
    lab_->stops.stops.push_back(Condition("boss.frame >= 1234567"));
    lab_->stops.stops.back().whileTrue = true;
    lab_->stops.stops.back().enabled = false;
    lab_->stops.stops.push_back(Kind(LabStopKind::kFrame, 77));
    lab_->stops.stops.push_back(Kind(LabStopKind::kPlayerHit));
    CompileLabStops(&lab_->stops, lab_->bossWatch.info);
    KeepLabStops(lab_);
    std::vector<std::string> before;
    for (const LabStop& stop : lab_->stops.stops) before.push_back(DescribeLabStop(stop));

    SetPaused(&lab_->time, false);
    for (int pass = 0; pass < 100 && !lab_->time.paused; ++pass) RunLabPass(lab_, 0);
    EXPECT_EQ(LabFrame(lab_), 77);
    EXPECT_EQ(lab_->stops.marks, std::vector<int>{77});
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_TRUE(lab_->stops.marks.empty()) << "marks of the session restarted go with it";
    EXPECT_EQ(lab_->stops.stops.size(), 4u) << "the stops stay";

    std::string autosaved;
    std::string error;
    lab_->unsaved = false;
    ASSERT_TRUE(CloseLab(lab_, &autosaved, &error)) << error;
    Open(boss);
    std::vector<std::string> after;
    for (const LabStop& stop : lab_->stops.stops) after.push_back(DescribeLabStop(stop));
    EXPECT_EQ(after, before);
    ASSERT_EQ(lab_->stops.stops.size(), 4u);
    EXPECT_TRUE(lab_->stops.stops[0].compiled) << lab_->stops.stops[0].error;
    EXPECT_FALSE(lab_->stops.stops[1].enabled);
    EXPECT_TRUE(lab_->stops.stops[1].whileTrue);
    EXPECT_EQ(before[1], "boss.frame >= 1234567, every frame while true");
}

// A stop on a hit names the shot that hit and selects it.
TEST_F(LabControllerTest, AHitStopNamesTheShot) {
    Open(VELDRAKE_SAMPLE_BOSS);
    lab_->stops.stops.push_back(Kind(LabStopKind::kPlayerHit));
    SetPaused(&lab_->time, false);
    SetSpeed(&lab_->time, 5);
    for (int pass = 0; pass < 2000 && !lab_->time.paused; ++pass) RunLabPass(lab_, 0);
    ASSERT_TRUE(lab_->time.paused);
    const std::string prefix = "stopped at frame " + std::to_string(LabFrame(lab_)) + ": boss shot";
    EXPECT_EQ(lab_->notice.text.rfind(prefix, 0), 0u) << lab_->notice.text;
    ASSERT_EQ(lab_->selectedSide, 1);
    const Simulation* simulation = LabSimulation(lab_);
    const Shot& shot = SimulationBoss(simulation)->shots[lab_->selectedShot];
    EXPECT_NE(IsHit(&shot, SimulationPlayer(simulation)), 0) << "the shot selected is one that hits";
    EXPECT_NE(lab_->notice.text.find(std::to_string(lab_->selectedShot)), std::string::npos) << lab_->notice.text;
}

INSTANTIATE_TEST_SUITE_P(Stops, LabStopTest, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(LabStopConditionTest, ReadsTheComparisonsAnAuthorWrites) {
    struct Case {
        const char* text;
        bool ok;
        const char* expression;
        HostCompare compare;
        double value;
    };
    const Case cases[] = {
        {"phase == 3", true, "phase", HostCompare::kEqual, 3},
        {"downTimer > 0", true, "downTimer", HostCompare::kGreater, 0},
        {"state.timer<=-2.5", true, "state.timer", HostCompare::kLessEqual, -2.5},
        {"pool.shots[3].x != 7", true, "pool.shots[3].x", HostCompare::kNotEqual, 7},
        {"a >= 1e3", true, "a", HostCompare::kGreaterEqual, 1000},
        {"Sweep()::angle changes", true, "Sweep()::angle", HostCompare::kChanges, 0},
        {"phase == three", false, "", HostCompare::kChanges, 0},
        {"== 3", false, "", HostCompare::kChanges, 0},
        {"phase", false, "", HostCompare::kChanges, 0},
    };
    for (const Case& c : cases) {
        LabStop stop;
        std::string error;
        EXPECT_EQ(ParseLabStopCondition(c.text, &stop, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(stop.expression, c.expression) << c.text;
        EXPECT_EQ(stop.compare, c.compare) << c.text;
        EXPECT_EQ(stop.value, c.value) << c.text;
    }
}

}  // namespace

namespace {

// ---- trails --------------------------------------------------------------------

// Where the mirror's records say the player and each boss shot are.
std::vector<std::pair<int, int>> Centres(const Simulation* simulation) {
    std::vector<std::pair<int, int>> centres;
    const Player* player = SimulationPlayer(simulation);
    centres.push_back({(player->x + player->width / 2) / 1000, (player->y + player->height / 2) / 1000});
    const Boss* boss = SimulationBoss(simulation);
    for (int i = 0; i < boss->shotCount && i < kTrailShots; ++i) {
        const Shot& shot = boss->shots[i];
        centres.push_back(shot.active ? std::pair<int, int>{(shot.x + shot.width / 2) / 1000, (shot.y + shot.height / 2) / 1000}
                                      : std::pair<int, int>{kTrailGone, kTrailGone});
    }
    return centres;
}

std::vector<std::pair<int, int>> TrailRow(const HostTrail& trail, int row, std::size_t count) {
    std::vector<std::pair<int, int>> centres;
    for (std::size_t i = 0; i < count; ++i) centres.push_back({trail.points[row][i][0], trail.points[row][i][1]});
    return centres;
}

// The trail behind the frame on screen is the positions of the frames
// before it, exactly, however the frame was reached (played, or from a
// snapshot).
TEST_F(LabControllerTest, TrailsHoldThePositionsOfTheLastFramesHoweverTheFrameWasReached) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(300);
    std::vector<std::vector<std::pair<int, int>>> seen(301);
    for (int frame : {190, 250}) {
        ASSERT_TRUE(SeekLab(lab_, frame));
        seen[static_cast<std::size_t>(frame)] = Centres(LabSimulation(lab_));
    }
    ASSERT_TRUE(SeekLab(lab_, 250));
    const HostTrail& trail = HostSessionTrail(lab_->session);
    ASSERT_EQ(trail.frames, kTrailFrames);
    // The newest row is the frame on screen; 60 rows back, frame 190.
    const std::size_t count = seen[250].size();
    EXPECT_EQ(TrailRow(trail, kTrailFrames - 1, count), seen[250]);
    EXPECT_EQ(TrailRow(trail, kTrailFrames - 1 - 60, seen[190].size()), seen[190]);
}

}  // namespace

namespace {

// ---- "Dodge from here" ------------------------------------------------------------

// Worked a slice at a time as the window does; the path found plays with no
// hit on the player, and where there is none the picture is of that frame.
TEST_F(LabControllerTest, DodgeFromHereFindsAPathThatPlaysWithoutAHit) {
    Open(InstallFile(LAB_DODGE_WALL_GAP, "DodgeBoss.so"));
    PlayLive(40);
    ASSERT_TRUE(StartLabDodge(lab_, 400)) << lab_->notice.text;
    for (int pass = 0; pass < 100000 && lab_->dodge.run != nullptr; ++pass) StepLabDodge(lab_, 8);
    ASSERT_TRUE(lab_->dodge.answered) << lab_->notice.text;
    ASSERT_TRUE(lab_->dodge.answer.dodgeable) << lab_->dodge.text;
    EXPECT_EQ(lab_->dodge.answer.startFrame, 40);
    EXPECT_NE(lab_->notice.text.find("dodgeable: a path with no hit for frames 41-440"), std::string::npos)
        << lab_->notice.text;

    ASSERT_TRUE(PlayLabDodgePath(lab_));
    EXPECT_EQ(LabRecordedFrames(lab_), 440);
    for (int pass = 0; pass < 500 && LabFrame(lab_) < 440; ++pass) RunLabPass(lab_, 0);
    EXPECT_EQ(LabFrame(lab_), 440);
    for (int frame = 41; frame <= 440; ++frame) {
        EXPECT_EQ(HostSessionHits(lab_->session)[static_cast<std::size_t>(frame - 1)].onPlayer, 0) << frame;
    }
}

TEST_F(LabControllerTest, DodgeFromHereShowsWhereNoPathIsLeft) {
    Open(InstallFile(LAB_DODGE_WALL, "DodgeBoss.so"));
    PlayLive(10);
    ASSERT_TRUE(StartLabDodge(lab_, 400));
    for (int pass = 0; pass < 100000 && lab_->dodge.run != nullptr; ++pass) StepLabDodge(lab_, 8);
    ASSERT_TRUE(lab_->dodge.answered) << lab_->notice.text;
    EXPECT_FALSE(lab_->dodge.answer.dodgeable);
    EXPECT_TRUE(lab_->dodge.answer.proved);
    EXPECT_EQ(lab_->dodge.answer.firstUnavoidableFrame, 300);
    ASSERT_TRUE(ShowLabDodgePicture(lab_));
    EXPECT_EQ(LabFrame(lab_), 300);
    EXPECT_TRUE(lab_->dodge.showPicture);
    EXPECT_EQ(lab_->dodge.answer.picture.frame, 300);
}

}  // namespace
