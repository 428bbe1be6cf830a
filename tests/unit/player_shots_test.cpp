// Player shots: the cadence, the pool and the flight out of the playfield.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "headless_fixture.h"
#include "sim/player_shots.h"

namespace {

class PlayerShotsTest : public HeadlessKitTest {
protected:
    void SetUp() override {
        HeadlessKitTest::SetUp();
        ResetFireCooldown();
        player_ = MakePlacedPlayer(&playerSlot_, &shotSlot_);
    }
    void TearDown() override {
        DestroyCharacter(player_);
        HeadlessKitTest::TearDown();
    }
    // Runs one frame with fire held or not; returns the index fired, or -1.
    int Frame(bool fire) {
        std::vector<int> before(player_->shotCount);
        for (int i = 0; i < player_->shotCount; ++i) before[i] = player_->shots[i].active;
        KitTestHoldKeys(fire ? kKeyZ : 0u);
        UpdatePlayerShots(player_);
        for (int i = 0; i < player_->shotCount; ++i) {
            if (!before[i] && player_->shots[i].active) return i;
        }
        return -1;
    }
    int playerSlot_ = 0, shotSlot_ = 0;
    Player* player_ = nullptr;
};

TEST_F(PlayerShotsTest, HeldFireShootsEveryThirdFrameFromTheLowestFreeSlot) {
    std::vector<int> firedFrames, slots;
    for (int frame = 1; frame <= 10; ++frame) {
        const int slot = Frame(true);
        if (slot >= 0) {
            firedFrames.push_back(frame);
            slots.push_back(slot);
        }
    }
    EXPECT_EQ(firedFrames, (std::vector<int>{1, 4, 7, 10}));
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3}));

    player_->shots[1].active = 0;  // taken out of play, e.g. by the boss
    Frame(false);
    Frame(false);
    EXPECT_EQ(Frame(true), 1) << "the lowest free record is reused";
}

TEST_F(PlayerShotsTest, PressingEverySecondFrameFiresEveryFourthFrame) {
    std::vector<int> firedFrames;
    for (int frame = 1; frame <= 13; ++frame) {
        if (Frame(frame % 2 == 1) >= 0) firedFrames.push_back(frame);
    }
    EXPECT_EQ(firedFrames, (std::vector<int>{1, 5, 9, 13}));
}

TEST_F(PlayerShotsTest, CooldownKeepsFallingAndAPressAfterAPauseFiresAtOnce) {
    EXPECT_EQ(FireCooldown(), 0);
    ASSERT_EQ(Frame(true), 0);
    EXPECT_EQ(FireCooldown(), 2);
    EXPECT_EQ(Frame(true), -1);
    EXPECT_EQ(Frame(false), -1);
    for (int i = 0; i < 5; ++i) Frame(false);
    EXPECT_EQ(FireCooldown(), -5);
    EXPECT_EQ(Frame(true), 1);
    EXPECT_EQ(FireCooldown(), 2);
}

TEST_F(PlayerShotsTest, ANewShotStartsAtTheCentreAndHasAlreadyMovedUp) {
    ASSERT_EQ(Frame(true), 0);
    const Shot& shot = player_->shots[0];
    EXPECT_EQ(shot.x, 320000 + 12000);
    EXPECT_EQ(shot.y, 240000 + 12000 - 16000);
    EXPECT_EQ(shot.param, 0);
    EXPECT_EQ(shot.param2, 0);
}

TEST_F(PlayerShotsTest, AShotFromTheLowestPositionLastsTwentySevenMoves) {
    player_->y = 432000;
    ASSERT_EQ(Frame(true), 0);  // move 1
    for (int move = 2; move <= 27; ++move) Frame(false);
    EXPECT_NE(player_->shots[0].active, 0);
    EXPECT_EQ(player_->shots[0].y, 444000 - 27 * 16000);
    Frame(false);
    EXPECT_EQ(player_->shots[0].active, 0);
    EXPECT_EQ(player_->shots[0].y, -4000);
}

TEST_F(PlayerShotsTest, BottomEdgeOnTheTopLineStaysInPlayOneAboveLeaves) {
    const struct { int yAfterMove; int active; } cases[] = {
        {8000, 1},   // bottom edge exactly 16000
        {7999, 0},   // bottom edge 15999
    };
    for (const auto& c : cases) {
        Shot& shot = player_->shots[5];
        shot.x = 100000;
        shot.y = c.yAfterMove + 16000;
        shot.active = 1;
        Frame(false);
        EXPECT_EQ(shot.active, c.active) << c.yAfterMove;
        shot.active = 0;
    }
}

TEST_F(PlayerShotsTest, AFullPoolFiresNothingUntilARecordIsFree) {
    for (int i = 0; i < player_->shotCount; ++i) {
        player_->shots[i].active = 1;
        player_->shots[i].x = 100000;
        player_->shots[i].y = 400000;
    }
    EXPECT_EQ(Frame(true), -1);
    EXPECT_EQ(FireCooldown(), -1) << "nothing fired, so the counter keeps falling";
    player_->shots[42].active = 0;
    EXPECT_EQ(Frame(true), 42);
}

TEST_F(PlayerShotsTest, HoldingFireNeverHasMoreThanNineInPlay) {
    player_->y = 432000;
    int most = 0;
    for (int frame = 0; frame < 200; ++frame) {
        Frame(true);
        most = std::max(most, CountActiveShots(player_));
    }
    EXPECT_EQ(most, 9);
}

TEST_F(PlayerShotsTest, ShotCountIsTakenOnceAndBoundsBothWalks) {
    player_->shotCount = 2;
    player_->shots[0].active = 1;
    player_->shots[0].y = 400000;
    player_->shots[1].active = 1;
    player_->shots[1].y = 400000;
    player_->shots[2].active = 1;  // beyond the count: neither fired into nor moved
    player_->shots[2].y = 400000;
    EXPECT_EQ(Frame(true), -1);
    EXPECT_EQ(player_->shots[0].y, 384000);
    EXPECT_EQ(player_->shots[2].y, 400000);
    player_->shotCount = 100;
}

}  // namespace
