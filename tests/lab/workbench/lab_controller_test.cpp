// The controller on a headless session: frames per pass at each speed,
// rewinds that land on the same records and pixels as playing on, hot
// reload of a rebuilt boss, a broken build that leaves the running one, and
// the files (save, open, autosave).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/engine/recording.h"
#include "lab/engine/state_values.h"
#include "lab/session/host_failure.h"
#include "lab/session/host_process.h"
#include "lab/workbench/autosave.h"
#include "lab/workbench/lab_controller.h"
#include "sim/simulation.h"
#include "tests/lab/workbench/lab_controller_fixture.h"

namespace fs = std::filesystem;

namespace {

// ---- time ------------------------------------------------------------------

enum class Act { Passes, Pause, Resume, Step, Speed, FastForward, Release };
struct Beat {
    Act act;
    int value;          // passes to run, or the speed index
    int expectedFrame;  // after the beat
};

TEST_F(LabControllerTest, PauseStepAndSpeedAdvanceTheRightNumberOfFrames) {
    Open(VELDRAKE_SAMPLE_BOSS);
    const Beat script[] = {
        {Act::Passes, 10, 10},                               // x1: a frame a pass
        {Act::Pause, 0, 10},          {Act::Passes, 20, 10},  // paused: none
        {Act::Step, 0, 10},           {Act::Step, 0, 10},
        {Act::Passes, 5, 12},                                // two steps, one a pass
        {Act::Resume, 0, 12},         {Act::Speed, 5, 12},
        {Act::Passes, 3, 24},                                // x4
        {Act::Speed, 0, 24},          {Act::Passes, 16, 26}, // x1/8
        {Act::Speed, 2, 26},          {Act::Passes, 10, 31}, // x1/2
        {Act::Pause, 0, 31},          {Act::FastForward, 0, 31},
        {Act::Passes, 2, 31 + 2 * kFastForwardStepsPerPass}, // held: runs though paused
        {Act::Release, 0, 31 + 2 * kFastForwardStepsPerPass},
        {Act::Passes, 5, 31 + 2 * kFastForwardStepsPerPass},
    };
    for (const Beat& beat : script) {
        switch (beat.act) {
            case Act::Passes:
                for (int i = 0; i < beat.value; ++i) RunLabPass(lab_, 0x10);
                break;
            case Act::Pause: SetPaused(&lab_->time, true); break;
            case Act::Resume: SetPaused(&lab_->time, false); break;
            case Act::Step: RequestSingleStep(&lab_->time); break;
            case Act::Speed: SetSpeed(&lab_->time, beat.value); break;
            case Act::FastForward: SetFastForward(&lab_->time, true); break;
            case Act::Release: SetFastForward(&lab_->time, false); break;
        }
        ASSERT_EQ(LabFrame(lab_), beat.expectedFrame) << "after beat " << (&beat - script);
    }
    EXPECT_EQ(LabRecordedFrames(lab_), LabFrame(lab_));
}

// ---- rewind ----------------------------------------------------------------

TEST_F(LabControllerTest, RewindingToAFrameGivesTheRecordsAndPixelsOfPlayingToIt) {
    Open(VELDRAKE_SAMPLE_BOSS);
    for (int target : {1, 57, 240}) {
        SCOPED_TRACE(target);
        // Played live to the target, every frame drawn, as the window does at x1.
        ASSERT_TRUE(RestartLab(lab_));
        PlayLive(target);
        const StateHashes played = RecordsNow(lab_);
        const std::vector<std::uint32_t> playedPixels = FramePixelsOutsideReadout();
        PlayLive(300 - target);

        ASSERT_TRUE(SeekLab(lab_, target));
        EXPECT_EQ(LabFrame(lab_), target);
        EXPECT_TRUE(RecordsNow(lab_) == played);
        EXPECT_TRUE(FramePixelsOutsideReadout() == playedPixels);
        EXPECT_EQ(LabRecordedFrames(lab_), 300) << "a rewind keeps the input ahead";

        // One back from the frame after lands on the same frame again.
        ASSERT_TRUE(SeekLab(lab_, target + 1));
        ASSERT_TRUE(StepBackLab(lab_));
        EXPECT_EQ(LabFrame(lab_), target);
        EXPECT_TRUE(RecordsNow(lab_) == played);
        EXPECT_TRUE(FramePixelsOutsideReadout() == playedPixels);
    }
}

TEST_F(LabControllerTest, AfterARewindRecordedInputReplaysUntilAGameKeyTakesOver) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(200);
    const StateHashes at120 = [&] {
        EXPECT_TRUE(SeekLab(lab_, 120));
        return RecordsNow(lab_);
    }();
    ASSERT_TRUE(SeekLab(lab_, 100));
    SetPaused(&lab_->time, false);
    for (int i = 0; i < 20; ++i) RunLabPass(lab_, 0);  // no key held: the recording plays
    EXPECT_EQ(LabFrame(lab_), 120);
    EXPECT_TRUE(RecordsNow(lab_) == at120);
    EXPECT_EQ(LabRecordedFrames(lab_), 200);
    EXPECT_EQ(lab_->droppedAtFrame, -1);

    RunLabPass(lab_, 0x04);  // a game key: live from here, the rest is dropped
    EXPECT_EQ(LabFrame(lab_), 121);
    EXPECT_EQ(LabRecordedFrames(lab_), 121);
    EXPECT_EQ(lab_->droppedAtFrame, 120);
    EXPECT_EQ(lab_->droppedFrames, 80);
    EXPECT_EQ(static_cast<int>(LabHits(lab_).size()), 121);
}

TEST_F(LabControllerTest, JumpsStayWithinTheRecording) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(100);
    ASSERT_TRUE(JumpLab(lab_, -59));
    EXPECT_EQ(LabFrame(lab_), 41);
    ASSERT_TRUE(JumpLab(lab_, -59));
    EXPECT_EQ(LabFrame(lab_), 0);
    ASSERT_TRUE(JumpLab(lab_, 59));
    EXPECT_EQ(LabFrame(lab_), 59);
    ASSERT_TRUE(JumpLab(lab_, 59));
    EXPECT_EQ(LabFrame(lab_), 100);
    EXPECT_TRUE(lab_->time.paused);
}

// Back-steps pressed faster than the host answers are queued, none lost,
// and each shows what differs from the frame it left.
TEST_F(LabControllerTest, FastBackStepsAreAllTakenAndMarkWhatTheFrameLeftHeld) {
    Open(InstallBuild("slow"));
    PlayLive(120);
    lab_->options.waitMs = 0;  // as the window: calls return while the host works
    for (int press = 0; press < 20; ++press) ASSERT_TRUE(StepBackLab(lab_));
    for (int poll = 0; poll < 2000 && LabBusy(lab_); ++poll) PollLab(lab_, 5);
    ASSERT_FALSE(LabBusy(lab_));
    EXPECT_EQ(LabFrame(lab_), 100);
    lab_->options.waitMs = -1;
    // One step back: the drifting boss's x differs from the frame left.
    ASSERT_TRUE(StepBackLab(lab_));
    EXPECT_EQ(LabFrame(lab_), 99);
    EXPECT_NE(ChangedBossFields(&lab_->previous, SimulationBoss(LabSimulation(lab_))) & kFieldX, 0u)
        << "stepping back keeps the inspector's yellow";
    // A far jump has nothing to compare with.
    ASSERT_TRUE(SeekLab(lab_, 10));
    EXPECT_EQ(ChangedBossFields(&lab_->previous, SimulationBoss(LabSimulation(lab_))), 0u);
}

// A click on a shot drawn in the frame selects it in the inspector; a
// click on nothing clears the selection.
TEST_F(LabControllerTest, AShotIsPickedWhereItIsDrawn) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(200);
    const Boss* boss = SimulationBoss(LabSimulation(lab_));
    int picked = -1;
    for (int i = 0; i < boss->shotCount && picked < 0; ++i) {
        if (boss->shots[i].active != 0 && boss->shots[i].y > kPlayfieldTop) picked = i;
    }
    ASSERT_GE(picked, 0) << "a shot in play to click";
    const Shot& shot = boss->shots[picked];
    ASSERT_TRUE(PickLabShot(lab_, (shot.x + shot.width / 2) / 1000, (shot.y + shot.height / 2) / 1000));
    EXPECT_EQ(lab_->selectedSide, 1);
    const Shot& selected = boss->shots[lab_->selectedShot];
    EXPECT_TRUE(selected.x <= shot.x + shot.width / 2 && shot.x + shot.width / 2 < selected.x + selected.width)
        << "a shot lying under the click (the top one where they overlap)";
    EXPECT_FALSE(PickLabShot(lab_, 2, 2)) << "the frame's corner holds no shot";
    EXPECT_EQ(lab_->selectedShot, -1);
}

// ---- hot reload --------------------------------------------------------------

TEST_F(LabControllerTest, ReloadOfARebuiltBossKeepsTheFrameAndShowsTheNewBehaviour) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(50);
    const Boss* before = SimulationBoss(LabSimulation(lab_));
    EXPECT_EQ(before->x, 100000 + 50 * 1000);

    InstallBuild("fast");
    ASSERT_TRUE(ReloadLab(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 50);
    EXPECT_EQ(LabRecordedFrames(lab_), 50);
    const Boss* after = SimulationBoss(LabSimulation(lab_));
    EXPECT_EQ(after->x, 100000 + 50 * 3000) << "the new build re-ran the same 50 frames";
    EXPECT_NE(lab_->notice.text.find("50 frames re-run"), std::string::npos) << lab_->notice.text;
    EXPECT_FALSE(lab_->notice.error);
    PlayLive(1);
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->x, 100000 + 51 * 3000);
}

TEST_F(LabControllerTest, TheWatchReloadsOnceTheNewBuildHasHeldStill) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(20);
    // Make sure the new file's time differs even on a coarse clock.
    InstallBuild("fast");
    fs::last_write_time(boss, fs::last_write_time(boss) + std::chrono::seconds(2));
    ReloadLabIfRebuilt(lab_, 100);
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->x, 100000 + 20 * 1000)
        << "not before it has held still";
    for (int i = 0; i < 4; ++i) ReloadLabIfRebuilt(lab_, 100);
    EXPECT_EQ(LabFrame(lab_), 20);
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->x, 100000 + 20 * 3000);
}

TEST_F(LabControllerTest, ABrokenBuildLeavesTheRunningBossInPlaceAndSaysWhy) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(30);
    InstallBuild("broken");
    fs::last_write_time(boss, fs::last_write_time(boss) + std::chrono::seconds(2));
    for (int i = 0; i < 5; ++i) ReloadLabIfRebuilt(lab_, 100);

    EXPECT_TRUE(lab_->notice.error);
    EXPECT_NE(lab_->notice.text.find("DLL_UpdateShot"), std::string::npos) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 30);
    PlayLive(5);
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->x, 100000 + 35 * 1000)
        << "the old build goes on";

    // The same broken file is not tried again at every poll.
    lab_->notice.text.clear();
    for (int i = 0; i < 10; ++i) ReloadLabIfRebuilt(lab_, 100);
    EXPECT_TRUE(lab_->notice.text.empty());
}

// A reload keeps the graphs: the re-run's frames fill the built-in ones,
// and the watched values' graph is replayed at once for the new build.
TEST_F(LabControllerTest, TheGraphsSurviveAReload) {
    const std::string boss = InstallFile(LAB_TRIAL_PLAIN, "TrialBoss.so");
    Open(boss);
    std::string error;
    ASSERT_TRUE(WatchLabExpression(lab_, "boss.frame", &error)) << error;
    SetLabWatchGraphed(&lab_->bossWatch, 0, true);
    PlayLive(700);
    ASSERT_FALSE(LabWatchSeriesIncomplete(lab_->bossWatch, 700));
    // The same file, touched: a reload like any other.
    ASSERT_TRUE(ReloadLab(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 700);
    float scratch[kGraphFrames];
    EXPECT_EQ(lab_->graphs[kGraphBossShots].count, kGraphFrames);
    EXPECT_GT(SummariseGraph(&lab_->graphs[kGraphBossShots], scratch).max, 0.0f)
        << "the boss's shots in play over the last frames, from the re-run";
    EXPECT_FALSE(LabWatchSeriesIncomplete(lab_->bossWatch, 700)) << "replayed for the new build at once";
    EXPECT_EQ(lab_->bossWatch.entries[0].series[650], 650.0f);
}

// A rebuilt boss that fails while the session is re-run on it: the new build
// stands at its last good frame, and says so.
TEST_F(LabControllerTest, ABuildThatFailsInItsReRunStandsAtItsLastGoodFrame) {
    const std::string boss = InstallFile(LAB_FAULT_NONE, "FaultyBoss.so");
    Open(boss);
    PlayLive(150);
    InstallFile(LAB_FAULT_SEGV, "FaultyBoss.so");
    ReloadLab(lab_);
    EXPECT_EQ(LabFailure(lab_).frame, 101);
    EXPECT_EQ(LabFrame(lab_), 100) << "the new build's last good frame, not the old build's 150";
    EXPECT_NE(lab_->notice.text.find("the new build failed re-running the session: the plug-in crashed"),
              std::string::npos)
        << lab_->notice.text;
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->param, 100);
    // Past it the moves say why they stop.
    EXPECT_FALSE(SeekLab(lab_, 150));
    EXPECT_NE(lab_->notice.text.find("this build fails at frame 101"), std::string::npos) << lab_->notice.text;
}

// ---- a plug-in that fails ---------------------------------------------------

struct WindowFailureCase {
    const char* name;
    const char* plugin;
    int frame;         // the last good frame: it fails making the next
    const char* line;  // what the report says
};

void PrintTo(const WindowFailureCase& c, std::ostream* out) { *out << c.name; }

const WindowFailureCase kWindowFailures[] = {
    {"segv", LAB_FAULT_SEGV, 100, "the plug-in crashed in DLL_Update at frame 101 (segmentation fault"},
    {"abort", LAB_FAULT_ABORT, 100, "the plug-in crashed in DLL_Update at frame 101 (aborted"},
    {"exit", LAB_FAULT_EXIT, 99, "the plug-in called exit(3) in DLL_Update at frame 100 (the last good frame is 99)"},
    {"throw", LAB_FAULT_THROW, 100, "uncaught exception std::runtime_error: the boss gave up"},
    {"loop", LAB_FAULT_LOOP, 100, "DLL_Update at frame 101 did not return within 0.5 s"},
};

class LabFailureTest : public LabControllerTest, public ::testing::WithParamInterface<WindowFailureCase> {};

// The lab outlives the plug-in: it stands at the last good frame with the
// report, the session is autosaved with every frame of input, and every
// earlier frame can still be reached.
TEST_P(LabFailureTest, TheLabStaysAtTheLastGoodFrameAndLosesNothing) {
    const WindowFailureCase& c = GetParam();
    const std::string boss = InstallFile(c.plugin, "FaultyBoss.so");
    Open(boss, 0.5);
    PlayLive(c.frame + 1);
    EXPECT_NE(LabFailure(lab_).kind, HostFailureKind::kNone);
    EXPECT_NE(LabFailure(lab_).line.find(c.line), std::string::npos) << LabFailure(lab_).line;
    EXPECT_EQ(LabCrashFrame(lab_), c.frame + 1) << "the timeline marks the frame that failed";
    EXPECT_EQ(LabFrame(lab_), c.frame) << "the last good frame stays on screen";
    EXPECT_TRUE(lab_->time.paused);
    EXPECT_TRUE(lab_->notice.error);

    // Autosaved at once, every pad kept (the one of the failing frame too).
    const std::vector<std::string> autosaves = ListAutosaves(dir_.string(), boss);
    ASSERT_EQ(autosaves.size(), 1u) << lab_->notice.text;
    Recording saved;
    std::string error;
    ASSERT_TRUE(ReadRecording(autosaves[0], &saved, &error)) << error;
    EXPECT_EQ(static_cast<int>(saved.input.size()), c.frame + 1);
    EXPECT_LE(static_cast<int>(RecordingCheckedFrames(saved)), c.frame);

    // Earlier frames are still there.
    ASSERT_TRUE(SeekLab(lab_, 40)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 40);
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->param, 40);
}

INSTANTIATE_TEST_SUITE_P(Faults, LabFailureTest, ::testing::ValuesIn(kWindowFailures),
                         [](const ::testing::TestParamInfo<WindowFailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LabControllerTest, APlugInThatFailsWhileLoadedIsNotOpenedAndSaysWhere) {
    std::string error;
    const std::string boss = InstallFile(LAB_FAULT_STATIC, "FaultyBoss.so");
    EXPECT_FALSE(OpenLab(lab_, boss, LabOptions{}, &error));
    lab_->session = nullptr;
    EXPECT_NE(error.find("while it was being loaded"), std::string::npos) << error;
    EXPECT_NE(error.find("faulty_boss.cpp"), std::string::npos) << error;
}

TEST_F(LabControllerTest, AFixedBuildAfterACrashResumesAtTheFrameBeforeIt) {
    const std::string boss = InstallFile(LAB_FAULT_SEGV, "FaultyBoss.so");
    Open(boss);
    PlayLive(101);
    ASSERT_EQ(LabCrashFrame(lab_), 101);
    // Going back does not forget where it failed.
    ASSERT_TRUE(SeekLab(lab_, 30));

    InstallFile(LAB_FAULT_NONE, "FaultyBoss.so");
    ASSERT_TRUE(ReloadLab(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 100);
    EXPECT_TRUE(lab_->time.paused);
    EXPECT_EQ(LabFailure(lab_).kind, HostFailureKind::kNone);
    EXPECT_EQ(LabCrashFrame(lab_), -1);
    EXPECT_NE(lab_->notice.text.find("frame before the failure"), std::string::npos) << lab_->notice.text;
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->param, 100);
    PlayLive(5);
    EXPECT_EQ(LabFrame(lab_), 105) << "the fixed build runs on past the frame that failed";
    EXPECT_EQ(SimulationBoss(LabSimulation(lab_))->param, 105);
}

// A build that does not load, after a crash: told as a reload that failed,
// never as the crash again, and the crash's report and mark stay.
TEST_F(LabControllerTest, ABrokenBuildAfterACrashSaysSoAndKeepsTheCrashsReport) {
    const std::string boss = InstallFile(LAB_FAULT_SEGV, "FaultyBoss.so");
    Open(boss);
    PlayLive(101);
    ASSERT_EQ(LabCrashFrame(lab_), 101);
    const std::string crash = LabFailure(lab_).line;

    InstallFile(fs::path(kBuilds) / "broken" / "DriftBoss.so", "FaultyBoss.so");
    ReloadLab(lab_);
    EXPECT_TRUE(lab_->notice.error);
    EXPECT_NE(lab_->notice.text.find("reload failed, the running build stays"), std::string::npos)
        << lab_->notice.text;
    EXPECT_NE(lab_->notice.text.find("DLL_UpdateShot"), std::string::npos) << lab_->notice.text;
    EXPECT_EQ(LabFailure(lab_).line, crash);
    EXPECT_EQ(LabCrashFrame(lab_), 101);
    EXPECT_EQ(LabFrame(lab_), 100);
}

// ---- files -----------------------------------------------------------------

TEST_F(LabControllerTest, ASavedSessionOpensPausedAtFrameZeroAndReplaysTheSameFight) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(180);
    const StateHashes end = RecordsNow(lab_);
    const std::string path = (dir_ / "fight.vrec").string();
    ASSERT_TRUE(SaveLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 180) << "saving leaves the author where they were";
    EXPECT_FALSE(lab_->unsaved);

    ASSERT_TRUE(RestartLab(lab_));
    ASSERT_TRUE(OpenLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 0);
    EXPECT_EQ(LabRecordedFrames(lab_), 180);
    EXPECT_TRUE(lab_->time.paused);
    EXPECT_EQ(static_cast<int>(LabHits(lab_).size()), 180);

    SetPaused(&lab_->time, false);
    SetSpeed(&lab_->time, 5);
    for (int i = 0; i < 45; ++i) RunLabPass(lab_, 0);
    EXPECT_EQ(LabFrame(lab_), 180);
    EXPECT_TRUE(RecordsNow(lab_) == end);
    EXPECT_FALSE(lab_->unsaved) << "replaying is not new input";
}

// A recording of one build held to another: every differing checkpoint is
// listed with its fields, and the window steps from one to the next.
TEST_F(LabControllerTest, ARecordingComparedWithARebuiltBossListsEveryDifference) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(130);
    const std::string path = (dir_ / "slow.vrec").string();
    ASSERT_TRUE(SaveLabRecording(lab_, path)) << lab_->notice.text;

    // The same build agrees with itself everywhere.
    ASSERT_TRUE(CompareLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_TRUE(lab_->compared);
    EXPECT_TRUE(lab_->differences.empty()) << lab_->notice.text;

    InstallBuild("fast");
    ASSERT_TRUE(ReloadLab(lab_)) << lab_->notice.text;
    ASSERT_TRUE(CompareLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 0);
    EXPECT_EQ(LabRecordedFrames(lab_), 130);
    // Checkpoints at 60, 120 and 130: the fast drift differs at each.
    ASSERT_EQ(lab_->differences.size(), 3u) << lab_->notice.text;
    EXPECT_EQ(lab_->differences[0].frame, 60);
    ASSERT_FALSE(lab_->differences[0].groups.empty());
    EXPECT_EQ(lab_->differences[0].groups[0].group, kGroupBoss);
    EXPECT_EQ(lab_->differences[0].groups[0].fields[0], "boss x: recorded " + std::to_string(100000 + 60 * 1000) +
                                                             ", now " + std::to_string(100000 + 60 * 3000));

    ASSERT_TRUE(StepToLabDifference(lab_, true));
    EXPECT_EQ(LabFrame(lab_), 60);
    ASSERT_TRUE(StepToLabDifference(lab_, true));
    EXPECT_EQ(LabFrame(lab_), 120);
    ASSERT_TRUE(StepToLabDifference(lab_, false));
    EXPECT_EQ(LabFrame(lab_), 60);
    EXPECT_FALSE(StepToLabDifference(lab_, false)) << "nothing differs before frame 60";
}

// The timeline marks the hits of a compared recording, frames the session's
// own host never ran on this input: the replay's hits are the session's.
TEST_F(LabControllerTest, AComparedRecordingsHitsAreMarkedAsPlayed) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(180);
    const std::vector<FrameHits> played = LabHits(lab_);
    ASSERT_EQ(played.size(), 180u);
    const std::string path = (dir_ / "played.vrec").string();
    ASSERT_TRUE(SaveLabRecording(lab_, path)) << lab_->notice.text;
    ASSERT_TRUE(RestartLab(lab_)) << lab_->notice.text;
    ASSERT_TRUE(LabHits(lab_).empty());

    ASSERT_TRUE(CompareLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 0);
    const std::vector<FrameHits>& compared = LabHits(lab_);
    ASSERT_EQ(compared.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(compared[i].onBoss, played[i].onBoss) << "frame " << i + 1;
        EXPECT_EQ(compared[i].onPlayer, played[i].onPlayer) << "frame " << i + 1;
    }
}

TEST_F(LabControllerTest, OpeningADamagedRecordingKeepsTheSession) {
    Open(VELDRAKE_SAMPLE_BOSS);
    PlayLive(40);
    const std::string path = (dir_ / "damaged.vrec").string();
    std::ofstream(path) << "not a recording";
    EXPECT_FALSE(OpenLabRecording(lab_, path));
    EXPECT_TRUE(lab_->notice.error);
    EXPECT_EQ(LabFrame(lab_), 40);
    EXPECT_EQ(LabRecordedFrames(lab_), 40);
}

TEST_F(LabControllerTest, CloseWritesUnsavedInputBesideTheBossAndNothingOtherwise) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    std::string autosaved;
    std::string error;
    // Nothing played: nothing to keep.
    ASSERT_TRUE(CloseLab(lab_, &autosaved, &error)) << error;
    EXPECT_TRUE(autosaved.empty());
    EXPECT_TRUE(ListAutosaves(dir_.string(), boss).empty());

    Open(boss);
    PlayLive(75);
    ASSERT_TRUE(CloseLab(lab_, &autosaved, &error)) << error;
    ASSERT_EQ(ListAutosaves(dir_.string(), boss), std::vector<std::string>{autosaved});
    EXPECT_EQ(fs::path(autosaved).parent_path(), dir_);
    EXPECT_EQ(fs::path(autosaved).filename().string().rfind("DriftBoss.autosave-", 0), 0u) << autosaved;
    EXPECT_NE(autosaved.find("-75f.vrec"), std::string::npos) << autosaved;
    Recording recording;
    ASSERT_TRUE(ReadRecording(autosaved, &recording, &error)) << error;
    ASSERT_EQ(recording.input.size(), 75u);
    for (int i = 0; i < 75; ++i) EXPECT_EQ(recording.input[static_cast<std::size_t>(i)], ScriptedPad(i));
    EXPECT_EQ(recording.bossName, "DriftBoss.so");
}

TEST_F(LabControllerTest, RestartAutosavesLiveInputFirst) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(25);
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_EQ(LabFrame(lab_), 0);
    EXPECT_EQ(LabRecordedFrames(lab_), 0);
    EXPECT_EQ(ListAutosaves(dir_.string(), boss).size(), 1u);
    EXPECT_NE(lab_->notice.text.find("autosaved"), std::string::npos);
}

TEST(LabRecordingPathTest, SitsBesideTheBossWithTheBossName) {
    EXPECT_EQ(LabRecordingPath("/a/b/libQuorvane.so"), "/a/b/libQuorvane.vrec");
    EXPECT_EQ(LabRecordingPath("boss"), "boss.vrec");
    EXPECT_EQ(LabRecordingPath("./x.y/libA.so.1"), "./x.y/libA.vrec");
    EXPECT_EQ(LabRecordingPath("/a/.hidden"), "/a/.hidden.vrec");
}

}  // namespace
