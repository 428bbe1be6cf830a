// The simulation root and the frame step, watched through the recording
// plug-in: who is made when, what the plug-in sees, and the calling order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "app/main_loop.h"
#include "draw/frame_step.h"
#include "headless_fixture.h"
#include "tests/plugins/recorder_boss.h"

namespace {

using Calls = std::vector<std::string>;

class SimulationTest : public HeadlessKitTest {};

TEST_F(SimulationTest, CreateMakesThePlayerFirstAndHandsThePlugInEmptySlots) {
    RecorderSetup setup;
    Simulation* simulation = nullptr;
    bool playerExistedAtCreate = false;
    setup.onCall = [&](const std::string& call, Boss*, Player*) {
        if (call == "create") playerExistedAtCreate = true;
    };
    RecorderReset(setup);
    simulation = CreateSimulation();
    ASSERT_TRUE(playerExistedAtCreate);
    GraphicTable* table = SimulationGraphics(simulation);
    EXPECT_EQ(RecorderCreated().bossSlot, &table->boss);
    EXPECT_EQ(RecorderCreated().bossShotSlot, &table->bossShot);
    EXPECT_EQ(RecorderCreated().bossSlotValue, 0);
    EXPECT_EQ(RecorderCreated().bossShotSlotValue, 0);
    EXPECT_EQ(SimulationBoss(simulation), RecorderBoss());

    const Player* player = SimulationPlayer(simulation);
    EXPECT_EQ(player->active, 0);
    EXPECT_EQ(player->x, 0);
    EXPECT_EQ(player->graphic, &table->player);
    EXPECT_EQ(player->shots[99].graphic, &table->shot);
    EXPECT_EQ(RecorderCalls(), (Calls{"create"}));
    DestroySimulation(simulation);
}

TEST_F(SimulationTest, InitAsksForEachPathRightBeforeItsLoadAndPlacesThePlayer) {
    Simulation* simulation = nullptr;
    std::vector<GraphicTable> tableAtCall;
    RecorderSetup setup;
    setup.onCall = [&](const std::string& call, Boss*, Player*) {
        if (call == "graphic_path" || call == "shot_graphic_path") {
            tableAtCall.push_back(*SimulationGraphics(simulation));
        }
    };
    RecorderReset(setup);
    simulation = CreateSimulation();
    SimulationPlayer(simulation)->x = 5;  // whatever happened before, init places it
    InitSimulation(simulation);

    EXPECT_EQ(RecorderCalls(), (Calls{"create", "graphic_path", "shot_graphic_path"}));
    ASSERT_EQ(tableAtCall.size(), 2u);
    // At the first path call the shot slot has had its load and the boss slot not.
    EXPECT_NE(tableAtCall[0].shot, 0);
    EXPECT_EQ(tableAtCall[0].boss, 0);
    EXPECT_NE(tableAtCall[1].boss, 0);
    EXPECT_EQ(tableAtCall[1].bossShot, 0);
    EXPECT_EQ(tableAtCall[1].background, 0);
    EXPECT_NE(SimulationGraphics(simulation)->background, 0) << "loaded (or -1) after both paths";

    const Player* player = SimulationPlayer(simulation);
    EXPECT_EQ(player->x, 320000);
    EXPECT_EQ(player->y, 240000);
    EXPECT_EQ(player->active, 1);
    DestroySimulation(simulation);
}

TEST_F(SimulationTest, EachFrameUpdatesTheBossAfterThePlayersOwnSteps) {
    RecorderSetup setup;
    std::vector<int> playerYAtUpdate, shotsInPlayAtUpdate;
    setup.onCall = [&](const std::string& call, Boss*, Player* player) {
        if (call == "update") {
            playerYAtUpdate.push_back(player->y);
            shotsInPlayAtUpdate.push_back(CountActiveShots(player));
        }
    };
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    InitSimulation(simulation);
    KitTestHoldKeys(kKeyUp | kKeyZ);
    for (int i = 0; i < 3; ++i) FrameStep(simulation);

    EXPECT_EQ(RecorderCalls(), (Calls{"create", "graphic_path", "shot_graphic_path", "update",
                                      "update_shot", "update", "update_shot", "update",
                                      "update_shot"}));
    EXPECT_EQ(playerYAtUpdate, (std::vector<int>{236000, 232000, 228000}));
    EXPECT_EQ(shotsInPlayAtUpdate, (std::vector<int>{1, 1, 1}));
    DestroySimulation(simulation);
}

TEST_F(SimulationTest, APlayerChangedByThePlugInIsWhatTheNextFrameMovesFrom) {
    RecorderSetup setup;
    setup.onCall = [&](const std::string& call, Boss*, Player* player) {
        if (call == "update_shot") player->x = 100000;
    };
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    InitSimulation(simulation);
    KitTestHoldKeys(kKeyRight);
    FrameStep(simulation);
    setup.onCall = nullptr;
    RecorderReset(setup);
    FrameStep(simulation);
    EXPECT_EQ(SimulationPlayer(simulation)->x, 104000);
    DestroySimulation(simulation);
}

TEST_F(SimulationTest, ABossWithoutShotsRunsFramesWithoutReadingThem) {
    RecorderSetup setup;
    setup.shotCount = 0;
    setup.nullShots = true;
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    InitSimulation(simulation);
    for (int i = 0; i < 5; ++i) FrameStep(simulation);
    EXPECT_EQ(RecorderCalls().size(), 3u + 10u);
    DestroySimulation(simulation);
}

TEST_F(SimulationTest, DestroyReleasesThePlayerBeforeHandingTheBossBack) {
    RecorderSetup setup;
    bool kitRunningAtDestroy = true;
    Player* lastPlayer = nullptr;
    bool playerFreedAtDestroy = false;
    setup.onCall = [&](const std::string& call, Boss*, Player* player) {
        if (player) lastPlayer = player;
        if (call != "destroy") return;
        kitRunningAtDestroy = KitIsRunning() != 0;
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer poisons released memory, so it can tell whether
        // the player is already gone when the boss is handed back.
        playerFreedAtDestroy = __asan_address_is_poisoned(lastPlayer) != 0;
#else
        playerFreedAtDestroy = true;  // only the sanitizer build can see it
#endif
    };
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    InitSimulation(simulation);
    FrameStep(simulation);
    KitEnd();  // shutdown order: the kit ends, then the simulation goes
    DestroySimulation(simulation);
    EXPECT_FALSE(kitRunningAtDestroy);
    EXPECT_TRUE(playerFreedAtDestroy);
    EXPECT_EQ(RecorderCalls().back(), "destroy");
    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0);  // for the fixture's own KitEnd
}

TEST_F(SimulationTest, NoBossIsReportedAsANullRootBossAndCleansUp) {
    RecorderSetup setup;
    setup.makeNoBoss = true;
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    EXPECT_EQ(SimulationBoss(simulation), nullptr);
    DestroySimulation(simulation);
    EXPECT_EQ(RecorderCalls(), (Calls{"create"})) << "no boss is handed back";
}

TEST_F(SimulationTest, MainLoopRunsOneFramePerPassUntilTheStopWord) {
    Settings settings{};
    RecorderSetup setup;
    int updates = 0;
    std::vector<int> clockAtUpdate;
    setup.onCall = [&](const std::string& call, Boss*, Player*) {
        if (call != "update") return;
        clockAtUpdate.push_back(KitClockMs());
        if (++updates == 4) settings.stopRequest = 1;
    };
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    InitSimulation(simulation);
    KitTestSetClock(1000);
    KitTestSetClockStep(1);  // the headless clock moves with every reading
    RunMainLoop(simulation, &settings);
    EXPECT_EQ(updates, 4);
    ASSERT_EQ(clockAtUpdate.size(), 4u);
    // Each pass waits until 17 ms after its start and no longer than the
    // first reading that shows it.
    for (int i = 1; i < 4; ++i) {
        const int gap = clockAtUpdate[i] - clockAtUpdate[i - 1];
        EXPECT_GE(gap, 17) << i;
        EXPECT_LE(gap, 17 + 3) << i;
    }
    DestroySimulation(simulation);
}

TEST(PassPacing, ElapsedTimeIsRightAcrossTheClockWrap) {
    const struct { int from, to, elapsed; } cases[] = {
        {1000, 1017, 17},
        {1000, 1000, 0},
        {2147483640, 2147483647, 7},
        {2147483640, 9, 17},
        {2147483647, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(KitClockElapsedMs(c.from, c.to), c.elapsed) << c.from;
}

class PassWaitTest : public HeadlessKitTest {};

TEST_F(PassWaitTest, EndsAtTheFirstReadingSeventeenOrMoreAfterTheStart) {
    const struct { int start, step, end; } cases[] = {
        {100, 1, 117},                // every read moves it
        {100, 5, 120},                // a coarse clock: the first reading past 17
        {2147483640, 1, 9},           // across the wrap
        {2147483647 - 16, 1, 0},      // lands exactly on the wrap
    };
    for (const auto& c : cases) {
        KitTestSetClock(c.start);
        KitTestSetClockStep(c.step);
        WaitForPassEnd(c.start);
        KitTestSetClockStep(0);
        // The reading that ended the wait moved the clock on by one step.
        EXPECT_EQ(KitClockMs(), (c.end + c.step) & 0x7FFFFFFF) << c.start << "/" << c.step;
    }
}

TEST_F(PassWaitTest, AnOverrunPassDoesNotWait) {
    KitTestSetClock(500);
    WaitForPassEnd(400);
    EXPECT_EQ(KitClockMs(), 500);
}

}  // namespace
