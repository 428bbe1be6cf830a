// Hit testing: the overlap rule and the pass over both characters' shots.
#include <gtest/gtest.h>

#include <cstring>

#include "entity_records.h"
#include "sim/hits.h"
#include "sim/simulation.h"

namespace {

TEST(IsHit, TouchingEdgesAndCornersDoNotHitOneMilliPixelMoreDoes) {
    const Shot a = MakeEntity(0, 0, 10, 10, 10, 10);  // hit box 0..10 both ways
    const struct { const char* what; int x, y, hit; } cases[] = {
        {"right edge on left edge", 10, 0, 0},
        {"one into it from the right", 9, 0, 1},
        {"left edge on right edge", -10, 0, 0},
        {"one into it from the left", -9, 0, 1},
        {"bottom on top", 0, 10, 0},
        {"one into it from below", 0, 9, 1},
        {"top on bottom", 0, -10, 0},
        {"corner to corner", 10, 10, 0},
        {"one into the corner", 9, 9, 1},
        {"same box", 0, 0, 1},
    };
    for (const auto& c : cases) {
        const Shot b = MakeEntity(c.x, c.y, 10, 10, 10, 10);
        EXPECT_EQ(IsHit(&a, &b), c.hit) << c.what;
        EXPECT_EQ(IsHit(&b, &a), c.hit) << c.what << " (swapped)";
    }
}

TEST(IsHit, PlayerShotAgainstABossAtTheOrigin) {
    Boss boss{};
    boss.width = boss.height = 32000;
    boss.hitWidth = boss.hitHeight = 8000;  // hit box 12000..20000
    for (int x : {5000, 5001, 12000, 18999, 19000}) {
        const Shot shot = MakeEntity(x, 12000, 8000, 8000, 6000, 6000);
        const int expected = (x > 5000 && x < 19000) ? 1 : 0;
        EXPECT_EQ(IsHit(&shot, &boss), expected) << x;
    }
}

TEST(IsHit, AZeroWidthBoxHitsOnlyABoxThatStraddlesIt) {
    const Shot line = MakeEntity(100, 0, 0, 10, 0, 10);  // zero-width at x = 100
    const struct { int left, right, hit; } cases[] = {
        {90, 110, 1}, {100, 110, 0}, {90, 100, 0}, {99, 101, 1},
    };
    for (const auto& c : cases) {
        const Shot other = MakeEntity(c.left, 0, c.right - c.left, 10, c.right - c.left, 10);
        EXPECT_EQ(IsHit(&line, &other), c.hit) << c.left << ".." << c.right;
    }
}

TEST(IsHit, ActiveIsNotLookedAt) {
    Shot a = MakeEntity(0, 0, 10, 10, 10, 10);
    Shot b = MakeEntity(5, 5, 10, 10, 10, 10);
    a.active = 0;
    b.active = 0;
    EXPECT_EQ(IsHit(&a, &b), 1);
}

class TestHitsTally : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHitTally();
        player_.x = 320000;
        player_.y = 240000;
        player_.width = player_.height = 32000;
        player_.hitWidth = player_.hitHeight = 8000;
        player_.shots = playerShots_;
        player_.shotCount = 3;
        boss_.x = 100000;
        boss_.y = 50000;
        boss_.width = boss_.height = 64000;
        boss_.hitWidth = boss_.hitHeight = 48000;
        boss_.shots = bossShots_;
        boss_.shotCount = 2;
        for (Shot& s : playerShots_) s = MakeEntity(0, 0, 8000, 8000, 6000, 6000);
        for (Shot& s : bossShots_) s = MakeEntity(0, 0, 16000, 16000, 8000, 8000);
        simulation_ = Simulation{&table_, &player_, &boss_};
    }
    GraphicTable table_{};
    Player player_{};
    Boss boss_{};
    Shot playerShots_[3];
    Shot bossShots_[2];
    Simulation simulation_{};
};

TEST_F(TestHitsTally, CountsOverlapsOfShotsInPlayAndChangesNoRecord) {
    playerShots_[0] = MakeEntity(120000, 70000, 8000, 8000, 6000, 6000);
    playerShots_[0].active = 1;
    playerShots_[2] = playerShots_[0];  // overlapping but out of play: not counted
    playerShots_[2].active = 0;
    bossShots_[1] = MakeEntity(328000, 248000, 16000, 16000, 8000, 8000);
    bossShots_[1].active = 2;
    const Player playerBefore = player_;
    const Boss bossBefore = boss_;

    TestHits(&simulation_);
    EXPECT_EQ(CurrentHitTally()->bossHitsThisFrame, 1);
    EXPECT_EQ(CurrentHitTally()->playerHitsThisFrame, 1);
    EXPECT_EQ(playerShots_[0].active, 1) << "the pass takes no shot out of play";
    EXPECT_EQ(std::memcmp(&playerBefore, &player_, sizeof player_), 0);
    EXPECT_EQ(std::memcmp(&bossBefore, &boss_, sizeof boss_), 0);

    TestHits(&simulation_);
    playerShots_[0].active = 0;
    TestHits(&simulation_);
    EXPECT_EQ(CurrentHitTally()->bossHitsThisFrame, 0);
    EXPECT_EQ(CurrentHitTally()->bossHitsTotal, 2);
    EXPECT_EQ(CurrentHitTally()->playerHitsTotal, 3);
}

TEST_F(TestHitsTally, ABossWithoutShotsIsNotRead) {
    boss_.shotCount = 0;
    boss_.shots = nullptr;
    TestHits(&simulation_);
    EXPECT_EQ(CurrentHitTally()->playerHitsThisFrame, 0);
}

}  // namespace
