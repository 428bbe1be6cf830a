#include "lab/media/heatmap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "lab/media/heatmap_picture.h"
#include "media_fixture.h"
#include "sim/simulation.h"

namespace {

HeatmapPoint CentreOf(const Player* player) {
    return {(player->x + player->width / 2) / 1000, (player->y + player->height / 2) / 1000};
}

bool Near(int x, int y, HeatmapPoint at, int distance) {
    return std::abs(x - at.x) <= distance && std::abs(y - at.y) <= distance;
}

class HeatmapRunTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        WriteFewColourImages(folder_.path());
        RunIn(folder_.path());
    }
    ScratchFolder folder_;
};

Shot MakeShot(int x, int y, int size, int hitSize) {
    Shot shot{};
    shot.x = x;
    shot.y = y;
    shot.width = shot.height = size;
    shot.hitWidth = shot.hitHeight = hitSize;
    shot.active = 1;
    return shot;
}

std::uint64_t SumOfCells(const Heatmap& heatmap) {
    return std::accumulate(heatmap.shotCells.begin(), heatmap.shotCells.end(), std::uint64_t{0});
}

}  // namespace

// One shot at a time down a fixed column: heat in that column, from where
// the shot starts to the bottom of the playfield, and nowhere else.
TEST_F(HeatmapRunTest, AShotDownOneColumnHeatsThatColumnOnly) {
    Heatmap heatmap;
    HeatmapPoint player{};
    long hits = 0;
    ASSERT_TRUE(RunHostFrames(MediaPlugin("media_boss_column"), 300, 0, [&](const FrameView& view) {
        AddHeatmapFrame(&heatmap, view.simulation, view.stats.hitsOnPlayer, view.pixels);
        player = CentreOf(SimulationPlayer(view.simulation));
        hits += view.stats.hitsOnPlayer;
    }));
    EXPECT_EQ(heatmap.frames, 300);

    // The shot's hit box spans pixels 205 to 210 and starts at row 85; the
    // cells are 2 by 2 pixels from the playfield's corner (32, 16).
    auto inColumn = [](int x) { return x >= 204 && x <= 211; };
    for (int y = kHeatmapTop; y < 464; ++y) {
        for (int x = kHeatmapLeft; x < 416; ++x) {
            const std::uint32_t count = HeatmapShotsAt(heatmap, x, y);
            if (!inColumn(x) || y < 84) {
                ASSERT_EQ(count, 0u) << "at " << x << ", " << y;
            } else {
                ASSERT_GT(count, 0u) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(heatmap.hitsOnPlayer.empty());

    // Drawn, the layer holds the column and the still player's start mark.
    std::vector<std::uint32_t> layer(kFramePixels);
    DrawHeatmapLayer(heatmap, false, layer.data());
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool drawn = (layer[static_cast<std::size_t>(y) * 640 + x] >> 24) != 0;
            const bool expected = (inColumn(x) && y >= 84 && y < 464) || Near(x, y, player, 2);
            if (!expected) {
                ASSERT_FALSE(drawn) << "at " << x << ", " << y;
            }
            if (inColumn(x) && y >= 84 && y < 464) {
                ASSERT_TRUE(drawn) << "at " << x << ", " << y;
            }
        }
    }
}

// Shots aimed at a player who stands still: every frame with a hit gets a
// mark at the player's centre, and the lane from the boss to the player
// is hot.
TEST_F(HeatmapRunTest, HitsOnAStillPlayerAreMarkedAtItsCentre) {
    Heatmap heatmap;
    std::vector<int> hitFrames;
    HeatmapPoint player{}, boss{};
    ASSERT_TRUE(RunHostFrames(MediaPlugin("media_boss_aimed"), 240, 0, [&](const FrameView& view) {
        AddHeatmapFrame(&heatmap, view.simulation, view.stats.hitsOnPlayer, view.pixels);
        if (view.stats.hitsOnPlayer > 0) hitFrames.push_back(view.frame);
        player = CentreOf(SimulationPlayer(view.simulation));
        const Boss* b = SimulationBoss(view.simulation);
        boss = {(b->x + b->width / 2) / 1000, (b->y + b->height / 2) / 1000};
    }));
    ASSERT_FALSE(hitFrames.empty()) << "the aimed shots should reach the player";
    ASSERT_EQ(heatmap.hitsOnPlayer.size(), hitFrames.size());
    for (std::size_t i = 0; i < hitFrames.size(); ++i) {
        EXPECT_EQ(heatmap.hitsOnPlayer[i].frame, hitFrames[i]);
        EXPECT_EQ(heatmap.hitsOnPlayer[i].at.x, player.x);
        EXPECT_EQ(heatmap.hitsOnPlayer[i].at.y, player.y);
    }
    EXPECT_GT(HeatmapShotsAt(heatmap, (boss.x + player.x) / 2, (boss.y + player.y) / 2), 0u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, boss.x - 60, (boss.y + player.y) / 2), 0u);

    std::vector<std::uint32_t> layer(kFramePixels);
    DrawHeatmapLayer(heatmap, false, layer.data());
    // The ring around the centre, four pixels out.
    for (auto [dx, dy] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}}) {
        EXPECT_EQ(layer[static_cast<std::size_t>(player.y + dy) * 640 + player.x + dx], kHeatmapHitColour)
            << dx << ", " << dy;
    }
}

TEST_F(HeatmapRunTest, ThePathFollowsThePlayersCentre) {
    Heatmap heatmap;
    std::vector<HeatmapPoint> centres;
    // Up and left until the playfield's corner stops it.
    ASSERT_TRUE(RunHostFrames(MediaPlugin("media_boss_column"), 150, 0x08 | 0x02, [&](const FrameView& view) {
        AddHeatmapFrame(&heatmap, view.simulation, view.stats.hitsOnPlayer, view.pixels);
        centres.push_back(CentreOf(SimulationPlayer(view.simulation)));
    }));
    ASSERT_GE(heatmap.playerPath.size(), 2u);
    EXPECT_EQ(heatmap.playerPath.front().x, centres.front().x);
    EXPECT_EQ(heatmap.playerPath.front().y, centres.front().y);
    EXPECT_EQ(heatmap.playerPath.back().x, centres.back().x);
    EXPECT_EQ(heatmap.playerPath.back().y, centres.back().y);
    EXPECT_NE(centres[100].x, centres.front().x) << "the player should have moved";
    EXPECT_EQ(centres[148].x, centres[149].x) << "the player should have reached the corner";
    // One point per place: standing in the corner adds none.
    for (std::size_t i = 1; i < heatmap.playerPath.size(); ++i) {
        const HeatmapPoint a = heatmap.playerPath[i - 1], b = heatmap.playerPath[i];
        EXPECT_FALSE(a.x == b.x && a.y == b.y) << i;
    }
    EXPECT_LT(heatmap.playerPath.size(), 150u);
}

// A fight gathered piece by piece, as the lab's window gathers a growing
// session, comes out as gathered in one go, whatever the pieces: the cells,
// the path (a piece may begin where the player stands), the hits' frames and
// the backdrop.
TEST_F(HeatmapRunTest, PiecesAppendedMakeTheWholeFight) {
    constexpr int kFrames = 240;
    Heatmap whole;
    // Where each way cuts the fight: a piece begins at each of these frames.
    const std::vector<std::vector<int>> ways = {{}, {0}, {1}, {97}, {kFrames - 1}, {30, 31, 150}};
    // Each way of cutting gets its own pieces, gathered in the same run.
    std::vector<std::vector<Heatmap>> gathered(ways.size());
    for (std::size_t w = 0; w < ways.size(); ++w) gathered[w].resize(ways[w].size() + 1);
    ASSERT_TRUE(RunHostFrames(MediaPlugin("media_boss_aimed"), kFrames, 0x02, [&](const FrameView& view) {
        // Every fourth frame drawn, so the backdrop has choices in every piece.
        const std::uint32_t* pixels = view.frame % 4 == 0 ? view.pixels : nullptr;
        AddHeatmapFrame(&whole, view.simulation, view.stats.hitsOnPlayer, pixels);
        for (std::size_t w = 0; w < ways.size(); ++w) {
            std::size_t piece = 0;
            while (piece < ways[w].size() && view.frame >= ways[w][piece]) ++piece;
            AddHeatmapFrame(&gathered[w][piece], view.simulation, view.stats.hitsOnPlayer, pixels);
        }
    }));
    ASSERT_FALSE(whole.hitsOnPlayer.empty()) << "the fixture should have hits to place";
    ASSERT_GE(whole.playerPath.size(), 2u) << "and a path";
    for (std::size_t w = 0; w < ways.size(); ++w) {
        SCOPED_TRACE("cut " + std::to_string(w));
        Heatmap sum;
        for (const Heatmap& piece : gathered[w]) AppendHeatmap(&sum, piece);
        EXPECT_EQ(sum.frames, whole.frames);
        EXPECT_TRUE(sum.shotCells == whole.shotCells);
        ASSERT_EQ(sum.playerPath.size(), whole.playerPath.size());
        for (std::size_t i = 0; i < sum.playerPath.size(); ++i) {
            EXPECT_EQ(sum.playerPath[i].x, whole.playerPath[i].x) << i;
            EXPECT_EQ(sum.playerPath[i].y, whole.playerPath[i].y) << i;
        }
        ASSERT_EQ(sum.hitsOnPlayer.size(), whole.hitsOnPlayer.size());
        for (std::size_t i = 0; i < sum.hitsOnPlayer.size(); ++i) {
            EXPECT_EQ(sum.hitsOnPlayer[i].frame, whole.hitsOnPlayer[i].frame) << i;
        }
        EXPECT_EQ(sum.backdropFrame, whole.backdropFrame);
        EXPECT_EQ(sum.backdropShots, whole.backdropShots);
        EXPECT_TRUE(sum.backdrop == whole.backdrop);
    }
}

// Shots made by hand, one case each: where the cells go, and what counts
// nowhere without harm.
TEST(HeatmapRecordsTest, ShotsCountOverTheirHitBoxesInsideThePlayfield) {
    Shot shots[] = {
        // Hit box 105000 to 111000 both ways: pixels 105 to 110, cells 104 to 111.
        MakeShot(100000, 100000, 16000, 6000),
        // No hit box: the cell under its centre, (208, 208).
        MakeShot(200000, 200000, 16000, 0),
        // Across the playfield's left edge: cut at pixel 32, rows 300 to 379.
        MakeShot(0, 300000, 80000, 80000),
        // Below the playfield, and far outside where the sums wrap.
        MakeShot(100000, 470000, 16000, 6000),
        MakeShot(INT_MAX - 1000, INT_MAX - 1000, 16000, 6000),
        MakeShot(INT_MIN, INT_MIN, 16000, 6000),
    };
    Shot outOfPlay = MakeShot(300000, 300000, 16000, 6000);
    outOfPlay.active = 0;
    Boss boss{};
    boss.shots = shots;
    boss.shotCount = static_cast<int>(std::size(shots));
    Heatmap heatmap;
    AddHeatmapFrame(&heatmap, &boss, nullptr, 0, nullptr);
    boss.shots = &outOfPlay;
    boss.shotCount = 1;
    AddHeatmapFrame(&heatmap, &boss, nullptr, 0, nullptr);
    // A null array with a count is taken as no shots.
    boss.shots = nullptr;
    boss.shotCount = 5;
    AddHeatmapFrame(&heatmap, &boss, nullptr, 0, nullptr);

    EXPECT_EQ(HeatmapShotsAt(heatmap, 104, 104), 1u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 111, 111), 1u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 103, 104), 0u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 112, 111), 0u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 208, 208), 1u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 207, 208), 0u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 32, 300), 1u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 79, 379), 1u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 80, 340), 0u);
    EXPECT_EQ(HeatmapShotsAt(heatmap, 31, 340), 0u) << "outside the playfield";
    // 4 by 4 cells, one cell, and 24 by 40 cells: nothing else anywhere.
    EXPECT_EQ(SumOfCells(heatmap), 16u + 1u + 24u * 40u);
    EXPECT_EQ(heatmap.frames, 3);
}

// The backdrop is the drawn frame with the fewest shots in play, the
// earliest of those; frames that were not drawn do not take part.
TEST(HeatmapRecordsTest, TheBackdropIsTheLeastBusyDrawnFrame) {
    Shot shots[3] = {MakeShot(100000, 100000, 16000, 6000), MakeShot(150000, 100000, 16000, 6000),
                     MakeShot(200000, 100000, 16000, 6000)};
    Boss boss{};
    boss.shots = shots;
    boss.shotCount = 3;
    struct Frame {
        int inPlay;
        bool drawn;
    };
    const Frame frames[] = {{2, true}, {1, true}, {3, true}, {1, true}, {0, false}, {2, true}};
    Heatmap heatmap;
    for (std::size_t f = 0; f < std::size(frames); ++f) {
        for (int i = 0; i < 3; ++i) shots[i].active = i < frames[f].inPlay;
        const std::vector<std::uint32_t> pixels(kFramePixels, static_cast<std::uint32_t>(f + 1));
        AddHeatmapFrame(&heatmap, &boss, nullptr, 0, frames[f].drawn ? pixels.data() : nullptr);
    }
    EXPECT_EQ(heatmap.backdropFrame, 1);
    EXPECT_EQ(heatmap.backdropShots, 1);
    ASSERT_EQ(heatmap.backdrop.size(), kFramePixels);
    EXPECT_EQ(heatmap.backdrop.front(), 2u);
    EXPECT_EQ(heatmap.backdrop.back(), 2u);
}


TEST_F(HeatmapRunTest, ThePictureIsTheLayerOverTheFadedBackdrop) {
    Heatmap heatmap;
    ASSERT_TRUE(RunHostFrames(MediaPlugin("media_boss_aimed"), 120, 0, [&](const FrameView& view) {
        AddHeatmapFrame(&heatmap, view.simulation, view.stats.hitsOnPlayer, view.pixels);
    }));
    const std::string path = folder_ / "heat.png";
    std::string error;
    ASSERT_TRUE(WriteHeatmapPng(heatmap, path, &error)) << error;
    int width = 0, height = 0;
    const std::vector<std::uint32_t> file = ReadPng(path, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    const std::vector<std::uint32_t> picture = DrawHeatmapPicture(heatmap);
    EXPECT_TRUE(file == picture);

    // Where nothing is drawn over it, the backdrop shows grey and dimmer.
    std::vector<std::uint32_t> layer(kFramePixels), withLegend(kFramePixels);
    DrawHeatmapLayer(heatmap, false, layer.data());
    DrawHeatmapLayer(heatmap, true, withLegend.data());
    int dimmed = 0;
    for (std::size_t i = 0; i < kFramePixels; ++i) {
        if (withLegend[i] != 0) continue;
        const std::uint32_t p = picture[i], b = heatmap.backdrop[i];
        ASSERT_TRUE(((p >> 16) & 0xFF) == (p & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF)) << i;
        const auto luma = [](std::uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
        ASSERT_LE(luma(p), luma(b)) << i;
        dimmed += luma(p) < luma(b);
    }
    EXPECT_GT(dimmed, 100000);
    // The legend keeps to the panel right of the playfield.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 420; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
            ASSERT_EQ(layer[i], withLegend[i]) << "the legend covers " << x << ", " << y;
        }
    }
}

TEST(HeatmapPngTest, RefusesWhatItCannotWriteAndLeavesNoFile) {
    ScratchFolder folder;
    Heatmap heatmap;
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{folder / "heat.jpg", "give a .png name"},
                          Case{folder / "missing/heat.png", "cannot write"},
                          Case{"/sys/veldrake-heat.png", "cannot write"}}) {
        std::string error;
        EXPECT_FALSE(WriteHeatmapPng(heatmap, c.path, &error)) << c.path;
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_TRUE(folder.Names().empty());
}
