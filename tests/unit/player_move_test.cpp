// Player movement driven by held keys through the headless kit.
#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "sim/player_move.h"

namespace {

class PlayerMoveTest : public HeadlessKitTest {
protected:
    void SetUp() override {
        HeadlessKitTest::SetUp();
        player_ = MakePlacedPlayer(&playerSlot_, &shotSlot_);
    }
    void TearDown() override {
        DestroyCharacter(player_);
        HeadlessKitTest::TearDown();
    }
    void Place(int x, int y) {
        player_->x = x;
        player_->y = y;
    }
    void Step(std::uint32_t keys, int times = 1) {
        KitTestHoldKeys(keys);
        for (int i = 0; i < times; ++i) MovePlayer(player_);
    }
    int playerSlot_ = 0, shotSlot_ = 0;
    Player* player_ = nullptr;
};

TEST_F(PlayerMoveTest, OneStepPerKeyCombination) {
    const struct { const char* what; std::uint32_t keys; int dx, dy; } cases[] = {
        {"nothing held", 0, 0, 0},
        {"up", kKeyUp, 0, -4000},
        {"keypad 2", kKeyPad2, 0, 4000},
        {"keypad 4", kKeyPad4, -4000, 0},
        {"keypad 6", kKeyPad6, 4000, 0},
        {"keypad 8", kKeyPad8, 0, -4000},
        {"up and down: down wins", kKeyUp | kKeyDown, 0, 4000},
        {"left and right: left wins", kKeyLeft | kKeyRight, -4000, 0},
        {"all four: down and left", kKeyUp | kKeyDown | kKeyLeft | kKeyRight, -4000, 4000},
        {"diagonal at full speed on each axis", kKeyUp | kKeyRight, 4000, -4000},
        {"slow diagonal", kKeyDown | kKeyLeft | kKeyX, -2000, 2000},
        {"slow alone moves nothing", kKeyX, 0, 0},
        {"fire does not move", kKeyZ, 0, 0},
        {"an unused key does not move", kKeySpace, 0, 0},
    };
    for (const auto& c : cases) {
        Place(320000, 240000);
        Step(c.keys);
        EXPECT_EQ(player_->x, 320000 + c.dx) << c.what;
        EXPECT_EQ(player_->y, 240000 + c.dy) << c.what;
    }
}

TEST_F(PlayerMoveTest, ReachesEachEdgeExactlyAndStops) {
    const struct { std::uint32_t key; int steps; int x, y; } cases[] = {
        {kKeyLeft, 72, 32000, 240000},
        {kKeyRight, 16, 384000, 240000},
        {kKeyUp, 56, 320000, 16000},
        {kKeyDown, 48, 320000, 432000},
    };
    for (const auto& c : cases) {
        Place(320000, 240000);
        Step(c.key, c.steps);
        EXPECT_EQ(player_->x, c.x) << c.key;
        EXPECT_EQ(player_->y, c.y) << c.key;
        Step(c.key, 3);  // further steps are refused
        EXPECT_EQ(player_->x, c.x) << c.key;
        EXPECT_EQ(player_->y, c.y) << c.key;
    }
}

TEST_F(PlayerMoveTest, RefusedStepIsRestoredNotClampedThenSlowStepReachesTheEdge) {
    Place(34000, 240000);
    Step(kKeyLeft);
    EXPECT_EQ(player_->x, 34000);
    Step(kKeyLeft | kKeyX);
    EXPECT_EQ(player_->x, 32000);
    Step(kKeyLeft | kKeyX);
    EXPECT_EQ(player_->x, 32000);

    Place(382000, 430000);  // two pixels short of right and bottom
    Step(kKeyRight | kKeyDown);
    EXPECT_EQ(player_->x, 382000);
    EXPECT_EQ(player_->y, 430000);
    Step(kKeyRight | kKeyDown | kKeyX);
    EXPECT_EQ(player_->x, 384000);
    EXPECT_EQ(player_->y, 432000);
}

TEST_F(PlayerMoveTest, OnlyTheAxisThatWouldLeaveIsRestored) {
    Place(34000, 240000);
    Step(kKeyDown | kKeyLeft);
    EXPECT_EQ(player_->x, 34000);
    EXPECT_EQ(player_->y, 244000);
}

TEST_F(PlayerMoveTest, PlayerLeftOutsideByThePlugInMovesBackOnlyWhenOneStepBringsItIn) {
    Place(28000, 240000);  // 4 pixels beyond the left edge
    Step(kKeyLeft);
    EXPECT_EQ(player_->x, 28000);
    Step(kKeyRight | kKeyUp);
    EXPECT_EQ(player_->x, 32000) << "one step brings the edge back inside";
    EXPECT_EQ(player_->y, 236000);

    Place(20000, 240000);  // more than one step outside: stuck on that axis
    Step(kKeyRight | kKeyDown);
    EXPECT_EQ(player_->x, 20000);
    EXPECT_EQ(player_->y, 244000) << "the other axis still moves";
}

}  // namespace
