#include "lab/host/host_fight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lab/engine/boss_library.h"
#include "lab/engine/state_values.h"
#include "sim/entity.h"
#include "tests/lab/lab_fixture.h"

namespace {

StateHashes HashNow(const LabSession* session) {
    StateSnapshot snapshot;
    TakeSnapshot(SessionSimulation(session), &snapshot);
    return HashSnapshot(snapshot);
}

// Movement and fire in turns, so the player's records change too.
std::uint8_t PadOf(int frame) { return static_cast<std::uint8_t>(0x10 | ((frame / 25) % 2 ? 0x02 : 0x04)); }

class SessionTest : public LabHeadlessTest {
protected:
    LabSession* Open(const std::string& path) {
        std::string error;
        LabSession* session = SessionOpen(path, &error);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }
};

}  // namespace

TEST_F(SessionTest, RestartStartsThePlugInAfreshWithNoInput) {
    LabSession* session = Open(LabPlugin("lab_boss_steady"));
    ASSERT_NE(session, nullptr);
    for (int f = 0; f < 10; ++f) SessionStep(session, PadOf(f), false);
    // The plug-in counts its updates in a global and shows it in param.
    EXPECT_EQ(SessionSimulation(session)->boss->param, 10);
    EXPECT_EQ(SessionFrame(session), 10);
    EXPECT_EQ(SessionInput(session).size(), 10u);

    std::string error;
    ASSERT_TRUE(SessionRestart(session, &error)) << error;
    EXPECT_EQ(SessionFrame(session), 0);
    EXPECT_TRUE(SessionInput(session).empty());
    EXPECT_TRUE(SessionHits(session).empty());
    // The bench's own per-run state starts again too: the player is back.
    EXPECT_EQ(SessionSimulation(session)->player->x, 320000);
    SessionStep(session, 0, false);
    EXPECT_EQ(SessionSimulation(session)->boss->param, 1) << "the plug-in's global survived the restart";
    SessionClose(session);
}

TEST_F(SessionTest, SameInputGivesTheSameRecordsAndSeekReachesThemAgain) {
    LabSession* session = Open(LAB_SAMPLE_BOSS);
    ASSERT_NE(session, nullptr);
    std::vector<StateHashes> live;
    for (int f = 0; f < 400; ++f) {
        SessionStep(session, PadOf(f), true);
        live.push_back(HashNow(session));
    }
    EXPECT_EQ(SessionHits(session).size(), 400u);

    std::string error;
    for (int target : {0, 1, 137, 400}) {
        ASSERT_TRUE(SessionSeek(session, target, &error)) << error;
        EXPECT_EQ(SessionFrame(session), target);
        EXPECT_EQ(SessionInput(session).size(), 400u) << "seeking keeps the recorded input";
        if (target > 0) {
            EXPECT_TRUE(HashNow(session) == live[static_cast<std::size_t>(target - 1)]) << target;
        }
    }
    // Playing the recorded frames on from a seek gives the live run again.
    ASSERT_TRUE(SessionSeek(session, 200, &error)) << error;
    for (int f = 200; f < 400; ++f) {
        SessionStepRecorded(session, false);
        ASSERT_TRUE(HashNow(session) == live[static_cast<std::size_t>(f)]) << f;
    }
    EXPECT_FALSE(SessionSeek(session, 401, &error));
    EXPECT_NE(error.find("outside the recorded input"), std::string::npos) << error;
    EXPECT_FALSE(SessionSeek(session, -1, &error));
    SessionClose(session);
}

TEST_F(SessionTest, LiveInputAfterASeekDropsTheRecordedFuture) {
    LabSession* session = Open(LabPlugin("lab_boss_steady"));
    ASSERT_NE(session, nullptr);
    for (int f = 0; f < 50; ++f) SessionStep(session, 0x10, false);
    std::string error;
    ASSERT_TRUE(SessionSeek(session, 20, &error)) << error;
    SessionStep(session, 0x04, false);
    EXPECT_EQ(SessionFrame(session), 21);
    ASSERT_EQ(SessionInput(session).size(), 21u);
    EXPECT_EQ(SessionInput(session).back(), 0x04);
    EXPECT_EQ(SessionHits(session).size(), 21u);
    // The pad is fed to the frame only: between frames the kit reads the
    // devices, where a window takes its live input from.
    KitTestHoldKeys(kKeyLeft);
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0x02);
    KitTestHoldKeys(0);
    // Recorded steps stop at the end of the input.
    SessionStepRecorded(session, false);
    EXPECT_EQ(SessionFrame(session), 21);
    SessionClose(session);
}

TEST_F(SessionTest, ReloadTakesTheRebuiltFileAndKeepsTheRunningOneOnFailure) {
    ScratchFolder folder;
    const std::string boss = folder / "libBoss.so";
    std::filesystem::copy_file(LabPlugin("lab_boss_steady"), boss);
    LabSession* session = Open(boss);
    ASSERT_NE(session, nullptr);
    for (int f = 0; f < 1300; ++f) SessionStep(session, PadOf(f), false);
    const StateHashes steady = HashNow(session);
    const int shot17x = SessionSimulation(session)->boss->shots[17].x;

    // A rebuild lands over the file the session runs: the mapped copy is
    // untouched, and the next frames still run.
    std::filesystem::copy_file(LabPlugin("lab_boss_diverging"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    SessionStep(session, 0, false);
    SessionStep(session, 0, false);
    std::string error;
    ASSERT_TRUE(SessionSeek(session, 1300, &error)) << error;
    EXPECT_TRUE(HashNow(session) == steady) << "seek must rerun the loaded plug-in, not the new file";

    SessionReloadReport report{};
    ASSERT_TRUE(SessionReload(session, &report, &error)) << error;
    EXPECT_EQ(report.framesRerun, 1300);
    EXPECT_EQ(SessionFrame(session), 1300);
    EXPECT_GT(report.milliseconds, 0.0);
    // The rebuilt boss drifts shot 17 from frame 1234 on.
    EXPECT_EQ(SessionSimulation(session)->boss->shots[17].x, shot17x + 66 * 1000);

    // A broken rebuild: the reload fails, says why, and the session goes on
    // where it was with the plug-in it had.
    const StateHashes diverging = HashNow(session);
    std::filesystem::copy_file(LabPlugin("lab_missing_export"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(SessionReload(session, &report, &error));
    EXPECT_NE(error.find("DLL_UpdateShot(Boss*, Player*)"), std::string::npos) << error;
    EXPECT_EQ(SessionFrame(session), 1300);
    EXPECT_TRUE(HashNow(session) == diverging);
    std::filesystem::copy_file(LabPlugin("lab_null_boss"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(SessionReload(session, &report, &error));
    EXPECT_NE(error.find("DLL_Create returned no boss"), std::string::npos) << error;
    EXPECT_EQ(SessionFrame(session), 1300);
    EXPECT_TRUE(HashNow(session) == diverging);
    SessionStep(session, 0, true);
    EXPECT_EQ(SessionFrame(session), 1301);
    SessionClose(session);
}

TEST_F(SessionTest, NullShotsWithACountAreTakenAsNoShots) {
    LabSession* session = Open(LabPlugin("lab_boss_null_shots"));
    ASSERT_NE(session, nullptr);
    for (int f = 0; f < 60; ++f) SessionStep(session, 0x10, true);  // drawn, hit-tested
    EXPECT_TRUE(SessionLastFrameStats(session).nullShots);
    EXPECT_EQ(SessionLastFrameStats(session).nullShotCount, 5);
    EXPECT_EQ(SessionLastFrameStats(session).bossShots, 0);
    std::string error;
    ASSERT_TRUE(SessionSeek(session, 30, &error)) << error;
    SessionClose(session);
}

struct OpenFailure {
    const char* plugin;
    const char* expected;
};

TEST_F(SessionTest, UnusableBossesAreRefusedWithTheirOwnMessage) {
    ScratchFolder folder;
    const std::string notALibrary = folder / "notes.so";
    { std::ofstream(notALibrary) << "not a library\n"; }
    const OpenFailure cases[] = {
        {"lab_missing_export", "missing export DLL_UpdateShot(Boss*, Player*)"},
        {"lab_exports_extern_c", "extern \"C\""},
        {"lab_exports_wrong_update", "DLL_Update(Boss*, Player*) is exported as DLL_Update(Boss*, int*)"},
        {"lab_null_boss", "DLL_Create returned no boss"},
        {"lab_boss_no_slot", "not the slot DLL_Create was given"},
    };
    for (const OpenFailure& c : cases) {
        std::string error;
        EXPECT_EQ(SessionOpen(LabPlugin(c.plugin), &error), nullptr) << c.plugin;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.plugin << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    EXPECT_EQ(SessionOpen(folder / "missing.so", &error), nullptr);
    EXPECT_NE(error.find("missing.so: does not exist"), std::string::npos) << error;
    EXPECT_EQ(SessionOpen(notALibrary, &error), nullptr);
    EXPECT_NE(error.find(notALibrary + ": not a shared library"), std::string::npos) << error;
}

TEST_F(SessionTest, AFedPadReplacesTheDevicesUntilReleased) {
    KitTestHoldKeys(kKeyUp | kKeyZ);
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0x18);
    KitFeedPad(0xFF);  // only the six pad bits
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0x3F);
    KitFeedPad(0);
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0) << "a fed 0 is no input, not the devices";
    KitFeedPad(-1);
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0x18);
    KitTestHoldKeys(0);
}
