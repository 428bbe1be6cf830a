// Geometry of the records: the unit, the playfield tests and the hit box.
#include <gtest/gtest.h>

#include "entity_records.h"

#include "sim/character.h"
#include "sim/entity.h"

namespace {

TEST(MilliPixels, TruncateTowardZero) {
    const struct { int milli; int pixel; } cases[] = {
        {-1999, -1}, {-1500, -1}, {-1000, -1}, {-999, 0}, {0, 0}, {999, 0},
        {1999, 1}, {31999, 31}, {-2000, -2},
    };
    for (const auto& c : cases) EXPECT_EQ(MilliToPixel(c.milli), c.pixel) << c.milli;
}

TEST(Geometry, CenterHalvesTowardZero) {
    Shot e = MakeEntity(1000, -5000, 32001, -5);
    EXPECT_EQ(GetCenterX(&e), 1000 + 16000);
    EXPECT_EQ(GetCenterY(&e), -5000 - 2);  // -5 / 2 is -2, not -3
}

TEST(Geometry, HitBoxIsCentredAndHalvesTowardZero) {
    const struct { int width, hitWidth, left, right; } cases[] = {
        {32000, 8000, 12000, 20000},  // the player
        {8000, 6000, 1000, 7000},     // a player shot
        {3, 8, -2, 5},                // odd difference: 7 wide, not 8
        {10, 0, 5, 5},                // zero-width box
    };
    for (const auto& c : cases) {
        Shot e = MakeEntity(0, 0, c.width, c.width, c.hitWidth, c.hitWidth);
        const HitBox box = GetHitBox(&e);
        EXPECT_EQ(box.left, c.left) << c.width << "/" << c.hitWidth;
        EXPECT_EQ(box.right, c.right) << c.width << "/" << c.hitWidth;
        EXPECT_EQ(box.top, c.left);
        EXPECT_EQ(box.bottom, c.right);
    }
}

TEST(Geometry, MoveByHasNoBound) {
    Shot e = MakeEntity(2147480000, 0, 0, 0);
    MoveBy(&e, -4000, -16000);
    EXPECT_EQ(e.x, 2147476000);
    EXPECT_EQ(e.y, -16000);
}

struct AreaCase {
    const char* what;
    int x, y, width, height;
    int outOfArea, fullyOutside;
};

TEST(Geometry, AreaTestsAgainstThePlayfield) {
    const AreaCase cases[] = {
        {"left edge on the line", 32000, 100000, 32000, 32000, 0, 0},
        {"left edge one beyond", 31999, 100000, 32000, 32000, 1, 0},
        {"right edge on the line", 384000, 100000, 32000, 32000, 0, 0},
        {"right edge one beyond", 384001, 100000, 32000, 32000, 1, 0},
        {"top edge on the line", 100000, 16000, 32000, 32000, 0, 0},
        {"top edge one beyond", 100000, 15999, 32000, 32000, 1, 0},
        {"bottom edge on the line", 100000, 432000, 32000, 32000, 0, 0},
        {"bottom edge one beyond", 100000, 432001, 32000, 32000, 1, 0},
        {"touching the top from outside", 100000, 8000, 8000, 8000, 1, 0},
        {"one beyond the top", 100000, 7999, 8000, 8000, 1, 1},
        {"touching the right from outside", 416000, 100000, 8000, 8000, 1, 0},
        {"one beyond the right", 416001, 100000, 8000, 8000, 1, 1},
        {"wholly beyond the left", 0, 100000, 31999, 8000, 1, 1},
        {"wholly below", 100000, 464001, 8000, 8000, 1, 1},
    };
    for (const auto& c : cases) {
        Shot e = MakeEntity(c.x, c.y, c.width, c.height);
        EXPECT_EQ(IsOutOfArea(&e, kPlayfieldLeft, kPlayfieldTop, kPlayfieldRight, kPlayfieldBottom),
                  c.outOfArea)
            << c.what;
        EXPECT_EQ(
            IsFullyOutside(&e, kPlayfieldLeft, kPlayfieldTop, kPlayfieldRight, kPlayfieldBottom),
            c.fullyOutside)
            << c.what;
    }
}

TEST(Character, NewPlayerIsOutOfPlayWithAFreePool) {
    int playerSlot = 0, shotSlot = 0;
    Player* p = CreateCharacter(32000, 32000, 8000, 8000, &playerSlot, 8000, 8000, 6000, 6000,
                                &shotSlot, 100);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->y, 0);
    EXPECT_EQ(p->active, 0);
    EXPECT_EQ(p->param, 0);
    EXPECT_EQ(p->width, 32000);
    EXPECT_EQ(p->hitHeight, 8000);
    EXPECT_EQ(p->graphic, &playerSlot);
    ASSERT_EQ(p->shotCount, 100);
    for (int i = 0; i < p->shotCount; ++i) {
        const Shot& s = p->shots[i];
        EXPECT_EQ(s.x | s.y | s.active | s.param | s.param2, 0) << i;
        EXPECT_EQ(s.width, 8000);
        EXPECT_EQ(s.height, 8000);
        EXPECT_EQ(s.hitWidth, 6000);
        EXPECT_EQ(s.hitHeight, 6000);
        EXPECT_EQ(s.graphic, &shotSlot);
    }
    EXPECT_EQ(CountActiveShots(p), 0);
    DestroyCharacter(p);
}

TEST(Character, AnyNonZeroActiveCountsAsInPlay) {
    Shot shots[4] = {};
    shots[0].active = 1;
    shots[1].active = 2;
    shots[3].active = -1;
    Boss boss{};
    boss.shots = shots;
    boss.shotCount = 4;
    EXPECT_EQ(CountActiveShots(&boss), 3);
    boss.shotCount = 2;  // the count bounds the walk, not the array
    EXPECT_EQ(CountActiveShots(&boss), 2);
}

TEST(Character, NoShotsMeansShotsIsNeverRead) {
    Boss boss{};
    boss.shots = nullptr;
    for (int count : {0, -1, -2147483647 - 1}) {
        boss.shotCount = count;
        EXPECT_EQ(CountActiveShots(&boss), 0) << count;
    }
}

}  // namespace
