// Scene drawing on the headless frame: what lands on which pixel, in which
// order, through the image slots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draw/frame_step.h"
#include "draw/scene.h"
#include "headless_fixture.h"
#include "lab/media/png_write.h"
#include "tests/plugins/recorder_boss.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFrameGrey = 0x303030;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kYellow = 0xFFFF00;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The background's rows carry their own index, so a pixel tells which row
// of which copy lies there.
std::uint32_t BackgroundRow(int row) { return 0x800000u | (static_cast<std::uint32_t>(row) << 4); }

void WriteSolid(const fs::path& path, int width, int height, std::uint32_t colour) {
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, colour);
    ASSERT_TRUE(WritePng(path.string(), width, height, pixels.data(), false));
}

// A run folder with the bench's four images and the recorder's two, and the
// current directory moved into it for the test.
class SceneTest : public HeadlessKitTest {
protected:
    void SetUp() override {
        HeadlessKitTest::SetUp();
        oldDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("veldrake-scene-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Image");
        WriteSolid(dir_ / "Image/frame.png", 640, 480, kFrameGrey);
        WriteSolid(dir_ / "Image/player.png", 32, 32, kRed);
        WriteSolid(dir_ / "Image/shot.png", 8, 8, kGreen);
        WriteSolid(dir_ / "Image/recorder_boss.png", 64, 64, kBlue);
        WriteSolid(dir_ / "Image/recorder_shot.png", 16, 16, kYellow);
        WriteSolid(dir_ / "Image/white.png", 16, 16, kWhite);
        std::vector<std::uint32_t> background(384 * 448);
        for (int row = 0; row < 448; ++row) {
            for (int x = 0; x < 384; ++x) background[row * 384 + x] = BackgroundRow(row);
        }
        ASSERT_TRUE(WritePng((dir_ / "Image/back_ground.png").string(), 384, 448,
                             background.data(), false));
        fs::current_path(dir_);
    }
    void TearDown() override {
        if (simulation_) DestroySimulation(simulation_);
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
        HeadlessKitTest::TearDown();
    }
    // Makes the simulation with the recorder; `place` runs inside every
    // frame after the boss's own steps, so what it sets is what is drawn.
    void Make(std::function<void(Boss*, Player*)> place = nullptr, int bossShots = 2) {
        RecorderSetup setup;
        setup.shotCount = bossShots;
        setup.onCall = [place](const std::string& call, Boss* boss, Player* player) {
            if (call == "update_shot" && place) place(boss, player);
        };
        RecorderReset(setup);
        simulation_ = CreateSimulation();
        InitSimulation(simulation_);
    }
    void Frame() {
        KitClear();
        FrameStep(simulation_);
    }
    fs::path oldDir_, dir_;
    Simulation* simulation_ = nullptr;
};

TEST_F(SceneTest, TheSixImagesLoadIntoTheirSlots) {
    Make();
    const GraphicTable* t = SimulationGraphics(simulation_);
    for (int handle : {t->frame, t->player, t->shot, t->boss, t->bossShot, t->background}) {
        EXPECT_GT(handle, 0);
    }
}

TEST_F(SceneTest, BackgroundCopiesScrollFourPixelsAFrameAndWrapWithoutASeam) {
    Make();
    const struct { int frame, y1, y2; } cases[] = {
        {1, 20, -428}, {2, 24, -424}, {112, 464, 16}, {113, -428, 20}, {224, 16, 464}, {225, 20, -428},
    };
    int frame = 0;
    for (const auto& c : cases) {
        while (frame < c.frame) {
            Frame();
            ++frame;
        }
        const BackgroundScroll scroll = CurrentBackgroundScroll();
        EXPECT_EQ(scroll.y1, c.y1) << "frame " << c.frame;
        EXPECT_EQ(scroll.y2, c.y2) << "frame " << c.frame;
        // Every playfield row shows a background row, each the one below the last.
        const int upper = std::min(c.y1, c.y2);
        for (int y = 16; y < 464; ++y) {
            const int row = ((y - upper) % 448 + 448) % 448;
            ASSERT_EQ(KitPixel(40, y), BackgroundRow(row)) << "frame " << c.frame << " y " << y;
        }
        EXPECT_EQ(KitPixel(20, 10), kFrameGrey) << "beside the playfield the frame shows";
    }
}

TEST_F(SceneTest, SpritesLandOnTruncatedPixelsAndClipAtTheEdge) {
    const struct { int x; int firstColumn; } cases[] = {
        {-1500, -1}, {-999, 0}, {1999, 1}, {320000, 320},
    };
    for (const auto& c : cases) {
        Make([c](Boss* boss, Player*) {
            boss->x = c.x;
            boss->y = 100000;
        });
        Frame();
        const int lastColumn = c.firstColumn + 63;
        EXPECT_EQ(KitPixel(lastColumn, 101), kBlue) << c.x;
        EXPECT_NE(KitPixel(lastColumn + 1, 101), kBlue) << c.x;
        if (c.firstColumn > 0) {
            EXPECT_NE(KitPixel(c.firstColumn - 1, 101), kBlue) << c.x;
        }
        DestroySimulation(simulation_);
        simulation_ = nullptr;
    }
}

TEST_F(SceneTest, ThePlayerCoversItsThirtyTwoPixelSquare) {
    Make();
    Frame();
    EXPECT_EQ(KitPixel(320, 240), kRed);
    EXPECT_EQ(KitPixel(351, 271), kRed);
    EXPECT_NE(KitPixel(352, 241), kRed);
    EXPECT_NE(KitPixel(321, 272), kRed);
    EXPECT_NE(KitPixel(319, 241), kRed);
}

TEST_F(SceneTest, LaterDrawingsCoverEarlierOnes) {
    int whiteSlot = 0;
    Make([&whiteSlot](Boss* boss, Player* player) {
        player->x = boss->x = 200000;
        player->y = boss->y = 100000;
        player->shots[0] = player->shots[1];  // sizes and slot of a pool record
        player->shots[0].x = 200000;
        player->shots[0].y = 100000;
        player->shots[0].active = 1;
        boss->shots[0].x = boss->shots[1].x = 204000;
        boss->shots[0].y = boss->shots[1].y = 100000;
        boss->shots[0].active = boss->shots[1].active = 1;
        boss->shots[1].graphic = &whiteSlot;
    });
    whiteSlot = KitLoadImage("Image/white.png", 0);
    Frame();
    EXPECT_EQ(KitPixel(240, 120), kBlue) << "the boss over the player";
    EXPECT_EQ(KitPixel(203, 103), kGreen) << "a player shot over both characters";
    EXPECT_EQ(KitPixel(205, 110), kWhite) << "boss shots over player shots, higher index on top";
    EXPECT_EQ(KitPixel(218, 114), kWhite);
}

TEST_F(SceneTest, InactiveIsNotDrawnAnyOtherValueIs) {
    const struct { int active; bool drawn; } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}};
    for (const auto& c : cases) {
        Make([c](Boss* boss, Player*) {
            boss->x = 100000;
            boss->y = 100000;
            boss->active = c.active;
        });
        Frame();
        EXPECT_EQ(KitPixel(101, 101) == kBlue, c.drawn) << c.active;
        DestroySimulation(simulation_);
        simulation_ = nullptr;
    }
}

TEST_F(SceneTest, AMissingImageLeavesTheRestOfTheFrameDrawn) {
    fs::remove(dir_ / "Image/shot.png");
    Make([](Boss*, Player* player) {
        player->shots[0].x = 100000;
        player->shots[0].y = 300000;
        player->shots[0].active = 1;
    });
    EXPECT_EQ(SimulationGraphics(simulation_)->shot, -1);
    Frame();
    EXPECT_NE(KitPixel(103, 303), kGreen);
    EXPECT_EQ(KitPixel(321, 241), kRed);
    EXPECT_EQ(KitPixel(600, 400), kFrameGrey);
    EXPECT_EQ(SimulationPlayer(simulation_)->shots[0].active, 1) << "the shot still flies";
}

TEST_F(SceneTest, AHandleWrittenIntoASlotLaterIsDrawnFromThenOn) {
    Make([](Boss* boss, Player*) {
        boss->x = 100000;
        boss->y = 100000;
    });
    Frame();
    EXPECT_EQ(KitPixel(101, 101), kBlue);
    *RecorderCreated().bossSlot = KitLoadImage("Image/white.png", 0);
    Frame();
    EXPECT_EQ(KitPixel(101, 101), kWhite);
}

}  // namespace
