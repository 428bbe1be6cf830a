#include "lab/host/host_fight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lab/engine/boss_library.h"
#include "lab/engine/state_values.h"
#include "sim/entity.h"
#include "tests/lab/lab_fixture.h"

namespace {

StateHashes HashNow(const HostFight* fight) {
    StateValues values;
    TakeStateValues(HostFightSimulation(fight), &values);
    return HashStateValues(values);
}

// Movement and fire in turns, so the player's records change too.
std::uint8_t PadOf(int frame) { return static_cast<std::uint8_t>(0x10 | ((frame / 25) % 2 ? 0x02 : 0x04)); }

class HostFightTest : public LabHeadlessTest {
protected:
    HostFight* Open(const std::string& path) {
        std::string error;
        HostFight* fight = OpenHostFight(path, &error);
        EXPECT_NE(fight, nullptr) << error;
        return fight;
    }
};

}  // namespace

TEST_F(HostFightTest, RestartStartsThePlugInAfreshWithNoInput) {
    HostFight* fight = Open(LabPlugin("lab_boss_steady"));
    ASSERT_NE(fight, nullptr);
    for (int f = 0; f < 10; ++f) StepHostFight(fight, PadOf(f), false);
    // The plug-in counts its updates in a global and shows it in param.
    EXPECT_EQ(HostFightSimulation(fight)->boss->param, 10);
    EXPECT_EQ(HostFightFrame(fight), 10);
    EXPECT_EQ(HostFightInput(fight).size(), 10u);

    std::string error;
    ASSERT_TRUE(RestartHostFight(fight, &error)) << error;
    EXPECT_EQ(HostFightFrame(fight), 0);
    EXPECT_TRUE(HostFightInput(fight).empty());
    EXPECT_TRUE(HostFightHits(fight).empty());
    // The bench's own per-run state starts again too: the player is back.
    EXPECT_EQ(HostFightSimulation(fight)->player->x, 320000);
    StepHostFight(fight, 0, false);
    EXPECT_EQ(HostFightSimulation(fight)->boss->param, 1) << "the plug-in's global survived the restart";
    CloseHostFight(fight);
}

TEST_F(HostFightTest, SameInputGivesTheSameRecordsAndSeekReachesThemAgain) {
    HostFight* fight = Open(LAB_SAMPLE_BOSS);
    ASSERT_NE(fight, nullptr);
    std::vector<StateHashes> live;
    for (int f = 0; f < 400; ++f) {
        StepHostFight(fight, PadOf(f), true);
        live.push_back(HashNow(fight));
    }
    EXPECT_EQ(HostFightHits(fight).size(), 400u);

    std::string error;
    for (int target : {0, 1, 137, 400}) {
        ASSERT_TRUE(SeekHostFight(fight, target, &error)) << error;
        EXPECT_EQ(HostFightFrame(fight), target);
        EXPECT_EQ(HostFightInput(fight).size(), 400u) << "seeking keeps the recorded input";
        if (target > 0) {
            EXPECT_TRUE(HashNow(fight) == live[static_cast<std::size_t>(target - 1)]) << target;
        }
    }
    // Playing the recorded frames on from a seek gives the live run again.
    ASSERT_TRUE(SeekHostFight(fight, 200, &error)) << error;
    for (int f = 200; f < 400; ++f) {
        StepHostFightRecorded(fight, false);
        ASSERT_TRUE(HashNow(fight) == live[static_cast<std::size_t>(f)]) << f;
    }
    EXPECT_FALSE(SeekHostFight(fight, 401, &error));
    EXPECT_NE(error.find("outside the recorded input"), std::string::npos) << error;
    EXPECT_FALSE(SeekHostFight(fight, -1, &error));
    CloseHostFight(fight);
}

TEST_F(HostFightTest, LiveInputAfterASeekDropsTheRecordedFuture) {
    HostFight* fight = Open(LabPlugin("lab_boss_steady"));
    ASSERT_NE(fight, nullptr);
    for (int f = 0; f < 50; ++f) StepHostFight(fight, 0x10, false);
    std::string error;
    ASSERT_TRUE(SeekHostFight(fight, 20, &error)) << error;
    StepHostFight(fight, 0x04, false);
    EXPECT_EQ(HostFightFrame(fight), 21);
    ASSERT_EQ(HostFightInput(fight).size(), 21u);
    EXPECT_EQ(HostFightInput(fight).back(), 0x04);
    EXPECT_EQ(HostFightHits(fight).size(), 21u);
    // The pad is fed to the frame only: between frames the kit reads the
    // devices, where a window takes its live input from.
    KitTestHoldKeys(kKeyLeft);
    EXPECT_EQ(KitReadPad(kKitInputKeyboardAndPad1), 0x02);
    KitTestHoldKeys(0);
    // Recorded steps stop at the end of the input.
    StepHostFightRecorded(fight, false);
    EXPECT_EQ(HostFightFrame(fight), 21);
    CloseHostFight(fight);
}

TEST_F(HostFightTest, ReloadTakesTheRebuiltFileAndKeepsTheRunningOneOnFailure) {
    ScratchFolder folder;
    const std::string boss = folder / "libBoss.so";
    std::filesystem::copy_file(LabPlugin("lab_boss_steady"), boss);
    HostFight* fight = Open(boss);
    ASSERT_NE(fight, nullptr);
    for (int f = 0; f < 1300; ++f) StepHostFight(fight, PadOf(f), false);
    const StateHashes steady = HashNow(fight);
    const int shot17x = HostFightSimulation(fight)->boss->shots[17].x;

    // A rebuild lands over the file the fight runs: the mapped copy is
    // untouched, and the next frames still run.
    std::filesystem::copy_file(LabPlugin("lab_boss_diverging"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    StepHostFight(fight, 0, false);
    StepHostFight(fight, 0, false);
    std::string error;
    ASSERT_TRUE(SeekHostFight(fight, 1300, &error)) << error;
    EXPECT_TRUE(HashNow(fight) == steady) << "seek must rerun the loaded plug-in, not the new file";

    HostFightReloadReport report{};
    ASSERT_TRUE(ReloadHostFight(fight, &report, &error)) << error;
    EXPECT_EQ(report.framesRerun, 1300);
    EXPECT_EQ(HostFightFrame(fight), 1300);
    EXPECT_GT(report.milliseconds, 0.0);
    // The rebuilt boss drifts shot 17 from frame 1234 on.
    EXPECT_EQ(HostFightSimulation(fight)->boss->shots[17].x, shot17x + 66 * 1000);

    // A broken rebuild: the reload fails, says why, and the fight goes on
    // where it was with the plug-in it had.
    const StateHashes diverging = HashNow(fight);
    std::filesystem::copy_file(LabPlugin("lab_missing_export"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(ReloadHostFight(fight, &report, &error));
    EXPECT_NE(error.find("DLL_UpdateShot(Boss*, Player*)"), std::string::npos) << error;
    EXPECT_EQ(HostFightFrame(fight), 1300);
    EXPECT_TRUE(HashNow(fight) == diverging);
    std::filesystem::copy_file(LabPlugin("lab_null_boss"), boss,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(ReloadHostFight(fight, &report, &error));
    EXPECT_NE(error.find("DLL_Create returned no boss"), std::string::npos) << error;
    EXPECT_EQ(HostFightFrame(fight), 1300);
    EXPECT_TRUE(HashNow(fight) == diverging);
    StepHostFight(fight, 0, true);
    EXPECT_EQ(HostFightFrame(fight), 1301);
    CloseHostFight(fight);
}

TEST_F(HostFightTest, NullShotsWithACountAreTakenAsNoShots) {
    HostFight* fight = Open(LabPlugin("lab_boss_null_shots"));
    ASSERT_NE(fight, nullptr);
    for (int f = 0; f < 60; ++f) StepHostFight(fight, 0x10, true);  // drawn, hit-tested
    EXPECT_TRUE(HostFightLastFrameStats(fight).nullShots);
    EXPECT_EQ(HostFightLastFrameStats(fight).nullShotCount, 5);
    EXPECT_EQ(HostFightLastFrameStats(fight).bossShots, 0);
    std::string error;
    ASSERT_TRUE(SeekHostFight(fight, 30, &error)) << error;
    CloseHostFight(fight);
}

struct OpenFailure {
    const char* plugin;
    const char* expected;
};

TEST_F(HostFightTest, UnusableBossesAreRefusedWithTheirOwnMessage) {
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
        EXPECT_EQ(OpenHostFight(LabPlugin(c.plugin), &error), nullptr) << c.plugin;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.plugin << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    EXPECT_EQ(OpenHostFight(folder / "missing.so", &error), nullptr);
    EXPECT_NE(error.find("missing.so: does not exist"), std::string::npos) << error;
    EXPECT_EQ(OpenHostFight(notALibrary, &error), nullptr);
    EXPECT_NE(error.find(notALibrary + ": not a shared library"), std::string::npos) << error;
}

TEST_F(HostFightTest, AFedPadReplacesTheDevicesUntilReleased) {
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
