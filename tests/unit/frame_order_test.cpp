// One whole frame step on the headless frame: the order of its steps as the
// pixels and the records show it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draw/frame_step.h"
#include "frame_probe.h"
#include "headless_fixture.h"
#include "lab/media/png_write.h"
#include "sim/player_move.h"
#include "tests/plugins/recorder_boss.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFrameGrey = 0x303030;
constexpr std::uint32_t kBackground = 0x204060;
constexpr std::uint32_t kPlayerRed = 0xFF0000;
constexpr std::uint32_t kShotGreen = 0x00FF00;
constexpr std::uint32_t kBossBlue = 0x0000FF;
constexpr std::uint32_t kBossShotYellow = 0xFFFF00;
constexpr std::uint32_t kInk = 0x000000;  // the overlay's outlines and text

// A run folder of opaque single-colour images, every one a different colour,
// so each pixel tells which drawing was the last to touch it.
class FrameOrderTest : public HeadlessKitTest {
protected:
    void SetUp() override {
        HeadlessKitTest::SetUp();
        oldDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("veldrake-frame-order-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Image");
        Solid("frame.png", 640, 480, kFrameGrey);
        Solid("back_ground.png", 384, 448, kBackground);
        Solid("player.png", 32, 32, kPlayerRed);
        Solid("shot.png", 8, 8, kShotGreen);
        Solid("recorder_boss.png", 64, 64, kBossBlue);
        Solid("recorder_shot.png", 16, 16, kBossShotYellow);
        fs::current_path(dir_);
    }
    void TearDown() override {
        if (simulation_) DestroySimulation(simulation_);
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
        HeadlessKitTest::TearDown();
    }
    void Solid(const char* name, int width, int height, std::uint32_t colour) {
        std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, colour);
        ASSERT_TRUE(WritePng((dir_ / "Image" / name).string(), width, height, pixels.data(), false));
    }
    // `place` runs in the boss's second update, so what it sets is what the
    // rest of the frame tests and draws.
    void Make(std::function<void(Boss*, Player*)> place) {
        RecorderSetup setup;
        setup.shotCount = 1;
        setup.onCall = [place](const std::string& call, Boss* boss, Player* player) {
            if (call == "update_shot" && place) place(boss, player);
        };
        RecorderReset(setup);
        simulation_ = CreateSimulation();
        InitSimulation(simulation_);
    }

    fs::path oldDir_, dir_;
    Simulation* simulation_ = nullptr;
};

// Frame, background, player, boss, player shots, boss shots, then the
// overlay over all of them: everything stacked on one spot.
TEST_F(FrameOrderTest, EachDrawingCoversTheOnesBeforeItAndTheOverlayLiesOnTop) {
    Make([](Boss* boss, Player* player) {
        player->x = boss->x = 200000;  // player 200..231, boss 200..263
        player->y = boss->y = 100000;
        boss->hitWidth = boss->hitHeight = 16000;  // outline columns 224 and 239, rows 124 and 139
        Shot& mine = player->shots[0];              // 200..207, outline 201..206
        mine.x = 200000;
        mine.y = 100000;
        mine.active = 1;
        Shot& theirs = boss->shots[0];  // 204..219, outline 208..215
        theirs.x = 204000;
        theirs.y = 100000;
        theirs.width = theirs.height = 16000;
        theirs.hitWidth = theirs.hitHeight = 8000;
        theirs.active = 1;
    });
    KitClear();
    FrameStep(simulation_);

    const struct { int x, y; std::uint32_t colour; const char* what; } spots[] = {
        {5, 5, kFrameGrey, "the frame, outside the playfield"},
        {100, 300, kBackground, "the background over the frame"},
        {228, 128, kBossBlue, "the boss over the player"},
        {203, 103, kShotGreen, "the player's shot over both characters"},
        {205, 103, kBossShotYellow, "the boss's shot over the player's shot"},
        {208, 106, kInk, "the boss shot's hit box over the boss shot"},
        {224, 130, kInk, "the boss's hit box over the boss"},
        {212, 115, kInk, "the player's hit box over the boss that hides the player"},
    };
    for (const auto& s : spots) EXPECT_EQ(KitPixel(s.x, s.y), s.colour) << s.what << " at " << s.x << "," << s.y;
    // The info panels' text lies over the frame right of the playfield.
    EXPECT_GT(FindInk(kFrameGrey, 448, kKitScreenWidth).count, 0);
}

// The player moves before the shot pool is served, so a new shot leaves from
// where the player is after this frame's move, not where it was.
TEST_F(FrameOrderTest, ThePlayerMovesBeforeANewShotIsPlaced) {
    Make(nullptr);
    Player* player = SimulationPlayer(simulation_);
    const int startX = player->x, startY = player->y;
    KitTestHoldKeys(kKeyLeft | kKeyZ);
    FrameStep(simulation_);
    KitTestHoldKeys(0);

    ASSERT_EQ(player->x, startX - kPlayerSpeed);
    ASSERT_EQ(player->y, startY);
    const Shot& shot = player->shots[0];
    ASSERT_NE(shot.active, 0);
    EXPECT_EQ(GetCenterX(&shot), GetCenterX(player)) << "the shot is centred on the moved player";
    EXPECT_EQ(GetCenterX(&shot), startX - kPlayerSpeed + player->width / 2);
}

}  // namespace
