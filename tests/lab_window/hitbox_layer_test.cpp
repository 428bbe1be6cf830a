// The coloured hit-box layer: one box per entity in play, by kind, with the
// pairs the bench's hit test counts flagged.
#include <gtest/gtest.h>

#include "lab/window/hitbox_layer.h"

namespace {

Shot ShotAt(int x, int y, int active = 1) {
    Shot s{};
    s.x = x;
    s.y = y;
    s.width = 8000;
    s.height = 8000;
    s.hitWidth = 6000;
    s.hitHeight = 6000;
    s.active = active;
    return s;
}

struct Fight {
    Shot playerShots[3];
    Shot bossShots[2];
    Player player{};
    Boss boss{};
    GraphicTable table{};
    Simulation records{};

    Fight() {
        player = Player{320000, 240000, 32000, 32000, 8000, 8000, 1, nullptr, 0, playerShots, 3};
        boss = Boss{100000, 50000, 64000, 64000, 48000, 48000, 1, nullptr, 0, bossShots, 2};
        playerShots[0] = ShotAt(110000, 60000);      // inside the boss's box
        playerShots[1] = ShotAt(300000, 300000);     // far from everything
        playerShots[2] = ShotAt(110000, 60000, 0);   // would hit, but out of play
        bossShots[0] = ShotAt(330000, 250000);       // on the player's box
        bossShots[1] = ShotAt(200000, 400000);
        records = Simulation{&table, &player, &boss};
    }
};

const LayerBox* Find(const HitBoxLayer& layer, HitBoxKind kind, int index) {
    for (const LayerBox& box : layer.boxes) {
        if (box.kind == kind && box.index == index) return &box;
    }
    return nullptr;
}

TEST(HitBoxLayerTest, EveryBoxInPlayByKindWithTheHitPairsFlagged) {
    Fight fight;
    HitBoxLayer layer;
    PrepareHitBoxLayer(&layer, &fight.records);
    CollectHitBoxes(&layer, &fight.records);

    ASSERT_EQ(layer.boxes.size(), 6u);  // 2 characters, 2 player shots, 2 boss shots
    const LayerBox* player = Find(layer, HitBoxKind::Player, -1);
    ASSERT_NE(player, nullptr);
    // The bench's own outline of the player at (320000, 240000).
    EXPECT_EQ(player->left, 332);
    EXPECT_EQ(player->top, 252);
    EXPECT_EQ(player->right, 340);
    EXPECT_EQ(player->bottom, 260);
    EXPECT_TRUE(player->overlapping);
    EXPECT_TRUE(Find(layer, HitBoxKind::Boss, -1)->overlapping);
    EXPECT_TRUE(Find(layer, HitBoxKind::PlayerShot, 0)->overlapping);
    EXPECT_FALSE(Find(layer, HitBoxKind::PlayerShot, 1)->overlapping);
    EXPECT_EQ(Find(layer, HitBoxKind::PlayerShot, 2), nullptr);
    EXPECT_TRUE(Find(layer, HitBoxKind::BossShot, 0)->overlapping);
    EXPECT_FALSE(Find(layer, HitBoxKind::BossShot, 1)->overlapping);
    EXPECT_EQ(layer.dropped, 0);
}

TEST(HitBoxLayerTest, NothingOverlapsWhenNoShotReachesATarget) {
    Fight fight;
    fight.playerShots[0].active = 0;
    fight.bossShots[0].active = 0;
    HitBoxLayer layer;
    PrepareHitBoxLayer(&layer, &fight.records);
    CollectHitBoxes(&layer, &fight.records);
    for (const LayerBox& box : layer.boxes) EXPECT_FALSE(box.overlapping) << int(box.kind);
}

TEST(HitBoxLayerTest, CharacterOutOfPlayHasNoBoxButItsShotsStillHit) {
    Fight fight;
    fight.boss.active = 0;
    HitBoxLayer layer;
    PrepareHitBoxLayer(&layer, &fight.records);
    CollectHitBoxes(&layer, &fight.records);
    EXPECT_EQ(Find(layer, HitBoxKind::Boss, -1), nullptr);
    // The bench counts a hit on a boss out of play too; the layer agrees.
    EXPECT_TRUE(Find(layer, HitBoxKind::PlayerShot, 0)->overlapping);
}

TEST(HitBoxLayerTest, NullShotsWithACountAndAGrownCountAreSafe) {
    Fight fight;
    HitBoxLayer layer;
    PrepareHitBoxLayer(&layer, &fight.records);
    fight.boss.shots = nullptr;
    CollectHitBoxes(&layer, &fight.records);
    EXPECT_EQ(Find(layer, HitBoxKind::BossShot, 0), nullptr);

    // A plug-in that raises its count after the layer was sized: the list
    // stays within the room it was given and says how many it left out.
    Shot many[10];
    for (int i = 0; i < 10; ++i) many[i] = ShotAt(10000 * i, 0);
    fight.boss.shots = many;
    fight.boss.shotCount = 10;
    CollectHitBoxes(&layer, &fight.records);
    EXPECT_EQ(layer.boxes.size(), 7u);
    EXPECT_EQ(layer.dropped, 7);
}

}  // namespace
