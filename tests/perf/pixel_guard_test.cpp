// The pixel-exact guard for the drawing and frame-step fast paths. Each test
// draws a fixed, dense scene (thousands of overlapping alpha, colour-keyed
// and opaque sprites clipped at every edge, outlines and filled rectangles,
// text, and whole frame steps with thousands of boss shots) and compares a
// CRC-32 of what it drew with the value the straightforward drawing code
// gave. Any change to blending, clipping, outlines, text, hit testing or
// counting that alters one pixel or one tally changes the checksum.
//
// Regenerating the checksums, only when the picture is meant to change:
// build this test at the commit before the change, run
//   build/tests/pixel_guard_test
// and each failing case prints the value it computed; copy the values
// printed by the old build into the constants below and say why in the
// commit. A new value taken from the changed code proves nothing.
//
// Text depends on the face the system gives the kit: the text checksums are
// those of DejaVu Sans Mono from Debian 12 (fonts-dejavu-core, which the
// install script installs). On a system that finds another face the cases
// that draw text are skipped, the others still run.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/frame_step.h"
#include "kit/font_lookup.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/media/png_write.h"
#include "sim/entity.h"
#include "sim/hits.h"
#include "sim/simulation.h"
#include "tests/plugins/recorder_boss.h"

namespace fs = std::filesystem;

namespace {

// Made with the drawing code before any fast path existed.
constexpr std::uint32_t kSpriteSceneCrc = 0x270E60ADu;
constexpr std::uint32_t kTextSceneCrc = 0x08D800FAu;
constexpr std::uint32_t kFrameStepsCrc = 0xD444BAC4u;

// The same numbers on every machine and every run.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // An integer in [low, high).
    int Range(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<std::uint32_t>(high - low));
    }

private:
    std::uint32_t state_;
};

std::uint32_t Crc(std::uint32_t crc, const void* data, std::size_t bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}

std::uint32_t FrameCrc(std::uint32_t crc) {
    return Crc(crc, KitFramePixels(),
               sizeof(std::uint32_t) * kKitScreenWidth * kKitScreenHeight);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08Xu", v);
    return text;
}

// Pixels whose alpha runs over the whole range: a quarter fully clear, a
// quarter opaque, the rest anything between; the corners of each image are
// clear as on a round bullet. Without alpha, about one pixel in five is pure
// black, the colour left out.
std::vector<std::uint32_t> SpritePixels(Lcg& rng, int w, int h, bool alpha) {
    std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t rgb = rng.Next() & 0xFFFFFFu;
            std::uint32_t a = 255;
            if (alpha) {
                const int pick = rng.Range(0, 4);
                a = pick == 0 ? 0 : pick == 1 ? 255 : rng.Range(1, 255);
                const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
                if (corner) a = 0;
            } else if (rng.Range(0, 5) == 0) {
                rgb = 0;
            }
            p[static_cast<std::size_t>(y) * w + x] = (a << 24) | rgb;
        }
    }
    return p;
}

// The kit headless in a scratch folder that the images are written into.
class PixelGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("veldrake-guard-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Image");
        fs::current_path(dir_);
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitClear();
        KitTestHoldKeys(0);
        KitTestSetClock(1000);
        KitTestSetClockStep(0);
        ResetFrameState();
    }
    void TearDown() override {
        KitEnd();
        fs::current_path(oldDir_);
        fs::remove_all(dir_);
    }

    int Load(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels,
             bool alpha) {
        const std::string path = "Image/" + name;
        if (!WritePng(path, w, h, pixels.data(), alpha)) return -1;
        return KitLoadImage(path.c_str(), 0);
    }

    // The face the checksums with text were made with.
    static bool HasReferenceFace() {
        KitFontFile file{};
        if (!KitFindDefaultFontFile(false, &file)) return false;
        return fs::path(file.path).filename() == "DejaVuSansMono.ttf";
    }

    // Every kind of image the kit draws, and a dense scene of them.
    void DrawSpriteScene() {
        Lcg rng(20261215u);
        const int backdrop = Load("backdrop.png", 640, 480, SpritePixels(rng, 640, 480, false), false);
        ASSERT_GT(backdrop, 0);
        struct Size {
            int w, h;
            bool alpha;
        };
        const Size sizes[] = {{16, 16, true}, {8, 8, true},   {1, 1, true},   {3, 17, true},
                              {17, 3, true},  {31, 9, true},  {64, 40, true}, {15, 16, true},
                              {16, 15, true}, {32, 32, true}, {24, 7, true},  {16, 16, false},
                              {9, 13, false}, {40, 21, false}};
        std::vector<int> handles;
        for (const Size& s : sizes) {
            const int h = Load("sprite" + std::to_string(handles.size()) + ".png", s.w, s.h,
                               SpritePixels(rng, s.w, s.h, s.alpha), s.alpha);
            ASSERT_GT(h, 0);
            handles.push_back(h);
        }

        KitDrawImage(0, 0, backdrop, 0);
        KitDrawImage(-37, 23, backdrop, 1);  // keyed, clipped left and bottom
        for (int i = 0; i < 8000; ++i) {
            const int handle = handles[static_cast<std::size_t>(rng.Range(0, static_cast<int>(handles.size())))];
            const int x = rng.Range(-70, 710);
            const int y = rng.Range(-70, 550);
            KitDrawImage(x, y, handle, rng.Range(0, 10) == 0 ? 0 : 1);
        }
        // Far off the screen, and where x + width would overflow 32 bits.
        for (int handle : handles) {
            KitDrawImage(INT_MAX - 3, 10, handle, 1);
            KitDrawImage(10, INT_MIN, handle, 1);
            KitDrawImage(INT_MIN + 5, INT_MAX, handle, 1);
        }
        for (int i = 0; i < 6000; ++i) {
            const int l = rng.Range(-30, 660);
            const int t = rng.Range(-30, 500);
            const int r = l + rng.Range(-3, 45);
            const int b = t + rng.Range(-3, 45);
            KitDrawRect(l, t, r, b, rng.Next() & 0xFFFFFFu, rng.Range(0, 40) == 0 ? 1 : 0);
        }
        const int far[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 639, 640, 479, 480, INT_MAX - 1, INT_MAX};
        for (int l : far) {
            for (int r : far) {
                KitDrawRect(l, 100, r, 110, 0x204060, 0);
                KitDrawRect(300, l, 310, r, 0x604020, 0);
            }
        }
    }

    fs::path oldDir_;
    fs::path dir_;
};

TEST_F(PixelGuardTest, DenseSpritesAndOutlinesDrawTheReferencePicture) {
    DrawSpriteScene();
    if (HasFatalFailure()) return;
    const std::uint32_t crc = FrameCrc(0);
    EXPECT_EQ(crc, kSpriteSceneCrc) << "the scene's checksum is now " << Hex(crc);
}

TEST_F(PixelGuardTest, TextOverTheSceneDrawsTheReferencePicture) {
    if (!HasReferenceFace()) GTEST_SKIP() << "the checksum was made with DejaVu Sans Mono";
    DrawSpriteScene();
    if (HasFatalFailure()) return;
    Lcg rng(77u);
    char line[64];
    for (int i = 0; i < 600; ++i) {
        if (i % 150 == 0) {
            KitSetFontSize(i == 300 ? 20 : 12);
            KitSetFontThickness(i == 450 ? 7 : 1);
        }
        const int length = rng.Range(1, 40);
        for (int c = 0; c < length; ++c) line[c] = static_cast<char>(rng.Range(1, 256));
        line[length] = '\0';
        KitDrawText(rng.Range(-200, 660), rng.Range(-25, 490), rng.Next() & 0xFFFFFFu, "%s:%d",
                    line, rng.Range(-1000000, 1000000));
    }
    const std::uint32_t crc = FrameCrc(0);
    EXPECT_EQ(crc, kTextSceneCrc) << "the scene's checksum is now " << Hex(crc);
}

// The whole frame step over 70 frames: the boss keeps 3,000 shots of every
// size, some out of play, some off the screen, moving every frame; the
// player fires and moves. Every frame's pixels, the hit tally and the
// player's records go into one checksum.
TEST_F(PixelGuardTest, FrameStepsWithThousandsOfShotsDrawTheReferenceFrames) {
    if (!HasReferenceFace()) GTEST_SKIP() << "the checksum was made with DejaVu Sans Mono";
    Lcg images(4242u);
    ASSERT_GT(Load("frame.png", 640, 480, SpritePixels(images, 640, 480, false), false), 0);
    ASSERT_GT(Load("player.png", 32, 32, SpritePixels(images, 32, 32, true), true), 0);
    ASSERT_GT(Load("shot.png", 8, 8, SpritePixels(images, 8, 8, true), true), 0);
    ASSERT_GT(Load("recorder_boss.png", 64, 64, SpritePixels(images, 64, 64, true), true), 0);
    ASSERT_GT(Load("recorder_shot.png", 16, 16, SpritePixels(images, 16, 16, true), true), 0);
    ASSERT_GT(Load("back_ground.png", 384, 448, SpritePixels(images, 384, 448, false), false), 0);

    constexpr int kShots = 3000;
    RecorderSetup setup;
    setup.shotCount = kShots;
    setup.onCall = [](const std::string& call, Boss* boss, Player*) {
        if (call != "update_shot") return;
        static int frame = 0;
        Lcg rng(99u);
        if (boss->param == 0) {  // the first frame lays the shots out
            boss->param = 1;
            frame = 0;
            for (int i = 0; i < boss->shotCount; ++i) {
                Shot& s = boss->shots[i];
                s.x = rng.Range(-40000, 680000);
                s.y = rng.Range(-40000, 520000);
                s.width = rng.Range(1000, 40000);
                s.height = rng.Range(1000, 40000);
                s.hitWidth = rng.Range(0, 40000);
                s.hitHeight = rng.Range(0, 40000);
                const int pick = rng.Range(0, 8);
                s.active = pick == 0 ? 0 : pick == 1 ? 2 : pick == 2 ? -1 : 1;
                s.param = rng.Range(-3000, 3000);
                s.param2 = rng.Range(-3000, 3000);
            }
        }
        ++frame;
        for (int i = 0; i < boss->shotCount; ++i) {
            Shot& s = boss->shots[i];
            s.x += s.param;
            s.y += s.param2;
            if (frame % 20 == i % 20) s.active = s.active == 0 ? 1 : 0;
        }
        boss->x += frame % 40 < 20 ? 3000 : -3000;
    };
    RecorderReset(setup);
    Simulation* simulation = CreateSimulation();
    ASSERT_NE(SimulationBoss(simulation), nullptr);
    InitSimulation(simulation);

    const std::uint32_t moves[] = {kKeyZ | kKeyLeft, kKeyZ | kKeyUp | kKeyX, kKeyZ | kKeyRight | kKeyDown,
                                   kKeyZ, kKeyUp | kKeyLeft};
    KitTestSetClockStep(17);
    std::uint32_t crc = 0;
    for (int frame = 0; frame < 70; ++frame) {
        KitTestHoldKeys(moves[(frame / 14) % 5]);
        KitClear();
        FrameStep(simulation);
        crc = FrameCrc(crc);
        const HitTally* tally = CurrentHitTally();
        crc = Crc(crc, tally, sizeof *tally);
        const Player* player = SimulationPlayer(simulation);
        crc = Crc(crc, player, sizeof(int) * 7);
        for (int i = 0; i < player->shotCount; ++i) crc = Crc(crc, &player->shots[i], sizeof(int) * 7);
        const int counts[] = {CountActiveShots(player), CountActiveShots(SimulationBoss(simulation))};
        crc = Crc(crc, counts, sizeof counts);
    }
    // Hits both ways, or the hit test would go unguarded.
    EXPECT_GT(CurrentHitTally()->bossHitsTotal, 0);
    EXPECT_GT(CurrentHitTally()->playerHitsTotal, 0);
    DestroySimulation(simulation);
    EXPECT_EQ(crc, kFrameStepsCrc) << "the frames' checksum is now " << Hex(crc);
}

}  // namespace
