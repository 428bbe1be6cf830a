// The coloured hit-box layer: one box per entity in play, by kind, with the
// pairs the bench's hit test counts flagged; and the same boxes drawn into a
// clip's frame.
#include <gtest/gtest.h>

#include "lab/workbench/hitbox_layer.h"

#include <cstdint>
#include <vector>

#include "kit/kit.h"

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
    const LayerBox* player = Find(layer, HitBoxKind::kPlayer, -1);
    ASSERT_NE(player, nullptr);
    // The bench's own outline of the player at (320000, 240000).
    EXPECT_EQ(player->left, 332);
    EXPECT_EQ(player->top, 252);
    EXPECT_EQ(player->right, 340);
    EXPECT_EQ(player->bottom, 260);
    EXPECT_TRUE(player->overlapping);
    EXPECT_TRUE(Find(layer, HitBoxKind::kBoss, -1)->overlapping);
    EXPECT_TRUE(Find(layer, HitBoxKind::kPlayerShot, 0)->overlapping);
    EXPECT_FALSE(Find(layer, HitBoxKind::kPlayerShot, 1)->overlapping);
    EXPECT_EQ(Find(layer, HitBoxKind::kPlayerShot, 2), nullptr);
    EXPECT_TRUE(Find(layer, HitBoxKind::kBossShot, 0)->overlapping);
    EXPECT_FALSE(Find(layer, HitBoxKind::kBossShot, 1)->overlapping);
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
    EXPECT_EQ(Find(layer, HitBoxKind::kBoss, -1), nullptr);
    // The bench counts a hit on a boss out of play too; the layer agrees.
    EXPECT_TRUE(Find(layer, HitBoxKind::kPlayerShot, 0)->overlapping);
}

TEST(HitBoxLayerTest, NullShotsWithACountAndAGrownCountAreSafe) {
    Fight fight;
    HitBoxLayer layer;
    PrepareHitBoxLayer(&layer, &fight.records);
    fight.boss.shots = nullptr;
    CollectHitBoxes(&layer, &fight.records);
    EXPECT_EQ(Find(layer, HitBoxKind::kBossShot, 0), nullptr);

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

// Boxes drawn into a frame as the window outlines them at scale 1: the edge
// pixels only, cut at the frame's edges, and a hit pair's red over any box.
TEST(HitBoxLayerTest, BoxesDrawnIntoAFrameOutlineTheirEdgePixels) {
    constexpr std::uint32_t kBackground = 0x101010u;
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight, kBackground);
    auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * kKitScreenWidth + x]; };
    HitBoxLayer layer;
    layer.boxes = {
        {10, 20, 16, 30, HitBoxKind::kBossShot, false, 0},     // columns 10..15, rows 20..29
        {13, 25, 40, 50, HitBoxKind::kPlayer, true, -1},       // hit: over the shot where they cross
        {-5, 100, 8, 110, HitBoxKind::kPlayerShot, false, 3},  // across the left edge
        {636, 470, 650, 490, HitBoxKind::kBoss, false, -1},    // across the bottom right corner
        {200, 200, 200, 200, HitBoxKind::kBossShot, false, 1}, // no size: one pixel
    };
    layer.dropped = 0;
    DrawHitBoxes(layer, frame.data());
    const std::uint32_t shot = LayerBoxColour(layer.boxes[0]);
    const std::uint32_t red = LayerBoxColour(layer.boxes[1]);
    EXPECT_EQ(red, 0xFF0000u);
    EXPECT_NE(shot, red);

    struct Pixel {
        int x, y;
        std::uint32_t expected;
    };
    const Pixel pixels[] = {
        {10, 20, shot}, {15, 20, shot}, {10, 29, shot}, {15, 29, shot},  // corners
        {16, 20, kBackground}, {10, 30, kBackground}, {12, 24, kBackground},  // outside, inside
        {13, 25, red}, {15, 25, red}, {13, 27, red},                      // the hit's edge over the shot's
        {39, 49, red}, {40, 49, kBackground},
        {0, 100, LayerBoxColour(layer.boxes[2])}, {7, 105, LayerBoxColour(layer.boxes[2])},
        {0, 105, kBackground},                                            // its left edge is off the frame
        {636, 470, LayerBoxColour(layer.boxes[3])}, {639, 479, kBackground}, {636, 479, LayerBoxColour(layer.boxes[3])},
        {200, 200, shot}, {201, 200, kBackground}, {200, 201, kBackground},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(at(p.x, p.y), p.expected) << p.x << ", " << p.y;
}

}  // namespace
