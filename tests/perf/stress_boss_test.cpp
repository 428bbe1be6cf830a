// The stress boss the benchmarks and the pacing probe load: it must take the
// bullet count it is asked for, and keep every bullet in play inside the
// playfield for as long as it runs, or the figures measured with it would
// be for fewer bullets than they say.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "plugin/boss_plugin.h"

namespace {

// Makes a boss with VELDRAKE_STRESS_SHOTS set to `count` (unset for none)
// and hands it back to the plug-in when done.
class StressBoss {
public:
    explicit StressBoss(std::optional<std::string> count) {
        if (count) {
            setenv("VELDRAKE_STRESS_SHOTS", count->c_str(), 1);
        } else {
            unsetenv("VELDRAKE_STRESS_SHOTS");
        }
        boss_ = DLL_Create(&bossSlot_, &shotSlot_);
    }
    ~StressBoss() {
        if (boss_ != nullptr) DLL_Destroy(boss_);
        unsetenv("VELDRAKE_STRESS_SHOTS");
    }
    StressBoss(const StressBoss&) = delete;
    StressBoss& operator=(const StressBoss&) = delete;

    Boss* boss() { return boss_; }
    int* bossSlot() { return &bossSlot_; }
    int* shotSlot() { return &shotSlot_; }

private:
    int bossSlot_ = 0;
    int shotSlot_ = 0;
    Boss* boss_ = nullptr;
};

TEST(StressBoss, TakesTheBulletCountFromTheEnvironment) {
    const struct {
        std::optional<std::string> text;
        int shots;
    } cases[] = {
        {std::nullopt, 4096}, {"", 4096},      {"1024", 1024},  {"1", 1},
        {"131072", 131072},   {"0", 1},        {"-7", 1},       {"131073", 131072},
        {"100000", 100000},   {"99999999999999999999", 131072},  {"-99999999999999999999", 1},
        {"12abc", 4096},      {"abc", 4096},
    };
    for (const auto& c : cases) {
        StressBoss stress(c.text);
        const std::string label = c.text ? "\"" + *c.text + "\"" : "unset";
        ASSERT_NE(stress.boss(), nullptr) << label;
        EXPECT_EQ(stress.boss()->shotCount, c.shots) << label;
        EXPECT_NE(stress.boss()->shots, nullptr) << label;
    }
}

TEST(StressBoss, HoldsTheSlotAddressesItWasHanded) {
    StressBoss stress("64");
    Boss* boss = stress.boss();
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->graphic, stress.bossSlot());
    for (int i = 0; i < boss->shotCount; ++i) {
        ASSERT_EQ(boss->shots[i].graphic, stress.shotSlot()) << "shot " << i;
    }
    EXPECT_STREQ(DLL_GetGraphicPath(), "Image\\quorvane_boss.png");
    EXPECT_STREQ(DLL_GetShotGraphicPath(), "Image\\quorvane_shot.png");
}

// A few thousand frames carry every ring across the playfield's edges many
// times: each bullet must come back in, none may leave play, and they must
// actually move.
TEST(StressBoss, EveryBulletStaysInPlayInsideThePlayfieldAndMoves) {
    StressBoss stress("4096");
    Boss* boss = stress.boss();
    ASSERT_NE(boss, nullptr);
    Player player{};
    player.x = 320000;
    player.y = 240000;
    player.active = 1;

    const int firstX = boss->shots[100].x;
    const int firstY = boss->shots[100].y;
    bool moved = false;
    for (int frame = 0; frame < 3000; ++frame) {
        DLL_Update(boss, &player);
        DLL_UpdateShot(boss, &player);
        ASSERT_GE(boss->x, kPlayfieldLeft - 1000) << "frame " << frame;
        ASSERT_LE(boss->x + boss->width, kPlayfieldRight + 1000) << "frame " << frame;
        for (int i = 0; i < boss->shotCount; ++i) {
            const Shot& s = boss->shots[i];
            ASSERT_NE(s.active, 0) << "shot " << i << " frame " << frame;
            ASSERT_TRUE(s.x >= kPlayfieldLeft && s.x < kPlayfieldRight && s.y >= kPlayfieldTop && s.y < kPlayfieldBottom)
                << "shot " << i << " at (" << s.x << ", " << s.y << ") in frame " << frame;
        }
        moved = moved || boss->shots[100].x != firstX || boss->shots[100].y != firstY;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(boss->shotCount, 4096);
}

}  // namespace
