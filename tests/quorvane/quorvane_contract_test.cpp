// What the bench relies on from any boss, checked on Quorvane: the records
// it hands back, the image slots it keeps, the paths, and the operations'
// behaviour on input a careless caller might give.
#include <gtest/gtest.h>

#include <cstring>

#include "boss_harness.h"
#include "geometry.h"

namespace {

TEST(QuorvaneContract, CreateKeepsTheSlotAddressesNotTheirValues) {
    Slots slots;
    slots.boss = 0;  // the bench calls DLL_Create before any image is loaded
    slots.bossShot = 0;
    BossUnderTest boss(slots);
    ASSERT_NE(boss.boss(), nullptr);
    EXPECT_EQ(boss.boss()->graphic, &slots.boss);
    ASSERT_GT(boss.boss()->shotCount, 0);
    ASSERT_NE(boss.boss()->shots, nullptr);
    for (int i = 0; i < boss.boss()->shotCount; ++i) {
        EXPECT_EQ(boss.boss()->shots[i].graphic, &slots.bossShot) << "shot " << i;
        EXPECT_EQ(boss.boss()->shots[i].active, 0) << "shot " << i;
    }
}

TEST(QuorvaneContract, StartsInPlayAboveThePlayfieldWithFullHealth) {
    Slots slots;
    BossUnderTest boss(slots);
    const Boss* b = boss.boss();
    EXPECT_NE(b->active, 0);
    EXPECT_EQ(b->param, quorvane::kFullHealth);
    EXPECT_LT(b->y + b->height, kPlayfieldTop) << "it should fly in, not appear";
    EXPECT_EQ(b->width, 64000);
    EXPECT_EQ(b->height, 64000);
    EXPECT_GT(b->hitWidth, 0);
    EXPECT_LE(b->hitWidth, b->width);
}

TEST(QuorvaneContract, PathsNameItsImagesUnderImage) {
    EXPECT_STREQ(DLL_GetGraphicPath(), "Image\\quorvane_boss.png");
    EXPECT_STREQ(DLL_GetShotGraphicPath(), "Image\\quorvane_shot.png");
}

TEST(QuorvaneContract, NullBossIsHarmlessEverywhere) {
    Slots slots;
    TestPlayer player(slots, 200000, 400000);
    DLL_Update(nullptr, player.get());
    DLL_UpdateShot(nullptr, player.get());
    DLL_Destroy(nullptr);
    SUCCEED();
}

// A boss handed no player (or one whose shot array is missing) still flies
// and fires; only the hits and the aim need the player.
TEST(QuorvaneContract, RunsWithoutAPlayer) {
    Slots slots;
    BossUnderTest boss(slots);
    Player noShots{};
    noShots.shotCount = 5;  // a count with no array behind it must not be read
    for (int f = 0; f < 1500; ++f) boss.Step(f % 2 == 0 ? nullptr : &noShots);
    EXPECT_EQ(boss.boss()->param, quorvane::kFullHealth);
    int inPlay = 0;
    for (int i = 0; i < boss.boss()->shotCount; ++i) inPlay += boss.boss()->shots[i].active != 0;
    EXPECT_GT(inPlay, 0);
}

// Each boss carries all of its own state: two alive at once, stepped alike,
// stay alike, and stepping one leaves the other untouched.
TEST(QuorvaneContract, TwoBossesShareNothing) {
    Slots slots;
    BossUnderTest a(slots);
    BossUnderTest b(slots);
    TestPlayer player(slots, 200000, 400000);
    for (int f = 0; f < 700; ++f) {
        a.Step(player.get());
        b.Step(player.get());
        ASSERT_EQ(DigestBoss(a.boss(), slots), DigestBoss(b.boss(), slots)) << "frame " << f;
    }
    const std::uint64_t before = DigestBoss(b.boss(), slots);
    for (int f = 0; f < 50; ++f) a.Step(player.get());
    EXPECT_EQ(DigestBoss(b.boss(), slots), before);
}

}  // namespace
