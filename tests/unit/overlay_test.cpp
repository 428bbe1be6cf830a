// The diagnostic overlay read back from the headless frame. Every expected
// picture is drawn with the kit's own rectangle and text calls on a fresh
// frame, so a test compares where and what the overlay draws, not the face.
#include <gtest/gtest.h>

#include "entity_records.h"

#include <array>
#include <string>
#include <vector>

#include "draw/overlay.h"
#include "frame_probe.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/character.h"
#include "sim/hits.h"
#include "sim/simulation.h"

namespace {

constexpr KitColour kBlack = 0;

struct Box {
    int left, top, right, bottom;
};

using PanelLines = std::array<std::string, 6>;

struct Expected {
    std::vector<Box> outlines;
    struct Panel {
        int x, top;
        PanelLines lines;
    };
    std::vector<Panel> panels;
    std::string readout;  // empty: none
};

FrameCopy Draw(const Expected& e) {
    PaintFrame(kPaper);
    for (const Box& b : e.outlines) KitDrawRect(b.left, b.top, b.right, b.bottom, kBlack, 0);
    KitSetFontSize(12);
    KitSetFontThickness(1);
    for (const auto& panel : e.panels) {
        for (int n = 0; n < 6; ++n) {
            KitDrawText(panel.x, panel.top + 12 * n, kBlack, "%s", panel.lines[n].c_str());
        }
    }
    if (!e.readout.empty()) KitDrawText(565, 460, kBlack, "%s", e.readout.c_str());
    return CopyFrame();
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitClear();
        KitTestSetClock(0);
        KitTestSetClockStep(0);
        ResetFpsMeter();
        ResetHitTally();

        // The player as the bench places it in the first frame.
        player_ = CreateCharacter(32000, 32000, 8000, 8000, &table_.player, 8000, 8000, 6000,
                                  6000, &table_.shot, 100);
        player_->x = 320000;
        player_->y = 240000;
        player_->active = 1;

        // A boss with three shots of its own, none in play; hit box (116, 56, 148, 88).
        boss_.x = 100000;
        boss_.y = 40000;
        boss_.width = 64000;
        boss_.height = 64000;
        boss_.hitWidth = 32000;
        boss_.hitHeight = 32000;
        boss_.active = 1;
        boss_.graphic = &table_.boss;
        boss_.param = 77;
        for (Shot& s : bossShots_) s = MakeEntity(0, 0, 16000, 16000, 8000, 8000, 0);
        boss_.shots = bossShots_.data();
        boss_.shotCount = static_cast<int>(bossShots_.size());

        simulation_ = Simulation{&table_, player_, &boss_};
        PaintFrame(kPaper);
    }
    void TearDown() override {
        DestroyCharacter(player_);
        KitEnd();
    }

    static PanelLines PlayerLines(const char* shots, int hit = 0, int hits = 0) {
        return {"x:320000", "y:240000", shots, "param:0", "hit:" + std::to_string(hit),
                "hits:" + std::to_string(hits)};
    }
    static PanelLines BossLines(const char* shots, int hit = 0, int hits = 0) {
        return {"x:100000", "y:40000", shots, "param:77", "hit:" + std::to_string(hit),
                "hits:" + std::to_string(hits)};
    }

    GraphicTable table_{};
    Player* player_ = nullptr;
    Boss boss_{};
    std::array<Shot, 3> bossShots_{};
    Simulation simulation_{};
};

constexpr Box kPlayerBox{332, 252, 340, 260};
constexpr Box kBossBox{116, 56, 148, 88};

// ---- hit boxes --------------------------------------------------------------

TEST_F(OverlayTest, PlayerOutlineIsItsHitBoxInTheMiddleOfTheSprite) {
    DrawHitBox(player_);
    EXPECT_EQ(FindInk(kPaper).count, 2 * 8 + 2 * 8 - 4);
    EXPECT_EQ(KitPixel(332, 252), kBlack);
    EXPECT_EQ(KitPixel(339, 259), kBlack);
    EXPECT_EQ(KitPixel(340, 255), kPaper);
    EXPECT_EQ(KitPixel(335, 260), kPaper);
    EXPECT_EQ(KitPixel(335, 255), kPaper);  // the sprite inside stays visible
}

TEST_F(OverlayTest, ShotOutlinesFollowTheHitBoxInWholePixels) {
    const struct {
        const char* what;
        Shot shot;
        bool drawn;
        Box box;
    } cases[] = {
        {"player shot", MakeEntity(100000, 100000, 8000, 8000, 6000, 6000, 1), true,
         {101, 101, 107, 107}},
        {"active 2 is in play", MakeEntity(100000, 100000, 8000, 8000, 6000, 6000, 2), true,
         {101, 101, 107, 107}},
        {"active -1 is in play", MakeEntity(100000, 100000, 8000, 8000, 6000, 6000, -1), true,
         {101, 101, 107, 107}},
        {"out of play", MakeEntity(100000, 100000, 8000, 8000, 6000, 6000, 0), false, {}},
        {"left edge -1500", MakeEntity(-1500, 100000, 6500, 6000, 6500, 6000, 1), true,
         {-1, 100, 5, 106}},
        {"left edge -999", MakeEntity(-999, 100000, 6000, 6000, 6000, 6000, 1), true,
         {0, 100, 5, 106}},
        {"top edge -1500", MakeEntity(100000, -1500, 6000, 6500, 6000, 6500, 1), true,
         {100, -1, 106, 5}},
        {"edges truncate, not round", MakeEntity(1999, 1999, 2002, 2002, 2002, 2002, 1), true,
         {1, 1, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaintFrame(kPaper);
        DrawHitBox(&c.shot);
        const FrameCopy actual = CopyFrame();
        Expected expected;
        if (c.drawn) expected.outlines.push_back(c.box);
        EXPECT_TRUE(SameFrame(actual, Draw(expected)));
    }
}

// Pixel -1 is off the frame, so what tells -1 from 0 is column 0: on an
// outline whose left edge is -1 only its top and bottom rows cross it.
TEST_F(OverlayTest, NegativeEdgesTruncateTowardZero) {
    const Shot leftAtMinus1500 = MakeEntity(-1500, 100000, 6500, 6000, 6500, 6000, 1);
    DrawHitBox(&leftAtMinus1500);
    for (int y = 100; y <= 105; ++y) {
        const bool edgeRow = y == 100 || y == 105;
        EXPECT_EQ(KitPixel(0, y), edgeRow ? kBlack : kPaper) << "row " << y;
        EXPECT_EQ(KitPixel(4, y), kBlack) << "right column, row " << y;
    }

    PaintFrame(kPaper);
    const Shot leftAtMinus999 = MakeEntity(-999, 100000, 6000, 6000, 6000, 6000, 1);
    DrawHitBox(&leftAtMinus999);
    for (int y = 100; y <= 105; ++y) EXPECT_EQ(KitPixel(0, y), kBlack) << "row " << y;
}

TEST_F(OverlayTest, HitBoxesWalkEveryShotInPlayOfBothCharacters) {
    // Out-of-play shots sit between those in play: the walks must not stop.
    Shot* shots = player_->shots;
    shots[0].x = 100000, shots[0].y = 100000, shots[0].active = 1;
    shots[3].x = 200000, shots[3].y = 300000, shots[3].active = 1;
    shots[99].x = 50000, shots[99].y = 400000, shots[99].active = 1;
    bossShots_[1].x = 250000, bossShots_[1].y = 150000, bossShots_[1].active = 1;
    bossShots_[2].x = 10000, bossShots_[2].y = 20000, bossShots_[2].active = 2;

    DrawHitBoxes(&simulation_);
    const FrameCopy actual = CopyFrame();
    Expected expected;
    expected.outlines = std::vector<Box>{kPlayerBox,           kBossBox,
                                         {101, 101, 107, 107}, {201, 301, 207, 307},
                                         {51, 401, 57, 407},   {254, 154, 262, 162},
                                         {14, 24, 22, 32}};
    EXPECT_TRUE(SameFrame(actual, Draw(expected)));
}

// ---- info panels ------------------------------------------------------------

TEST_F(OverlayTest, FirstFrameShowsBothPanelsLineByLine) {
    DrawOverlay(&simulation_);
    const FrameCopy actual = CopyFrame();

    Expected expected;
    expected.outlines = std::vector<Box>{kPlayerBox, kBossBox};
    expected.panels = {{448, 0, PlayerLines("shot/shots : 0 / 100")},
                       {448, 180, BossLines("shot/shots : 0 / 3")}};
    EXPECT_TRUE(SameFrame(actual, Draw(expected)));

    // Each line of each panel has text of its own within its 12 rows.
    Draw(expected);
    for (const int top : {0, 180}) {
        for (int n = 0; n < 6; ++n) {
            int ink = 0;
            for (int y = top + 12 * n; y < top + 12 * (n + 1); ++y) {
                for (int x = 448; x < kKitScreenWidth; ++x) ink += KitPixel(x, y) == kBlack;
            }
            EXPECT_GT(ink, 0) << "line " << n << " of the panel at " << top;
        }
    }
}

TEST_F(OverlayTest, OutOfPlayCharactersKeepTheirPanelsAndShots) {
    player_->active = 0;
    boss_.active = 0;
    player_->shots[5].x = 100000, player_->shots[5].y = 100000, player_->shots[5].active = 1;

    DrawOverlay(&simulation_);
    const FrameCopy actual = CopyFrame();

    Expected expected;
    expected.outlines = std::vector<Box>{{101, 101, 107, 107}};
    expected.panels = {{448, 0, PlayerLines("shot/shots : 1 / 100")},
                       {448, 180, BossLines("shot/shots : 0 / 3")}};
    EXPECT_TRUE(SameFrame(actual, Draw(expected)));
}

TEST_F(OverlayTest, HitLinesShowThisFrameAndTheRunningTotal) {
    // One player shot inside the boss's hit box, one boss shot on the player's.
    player_->shots[0].x = 120000, player_->shots[0].y = 60000, player_->shots[0].active = 1;
    bossShots_[1].x = 330000, bossShots_[1].y = 250000, bossShots_[1].active = 1;
    TestHits(&simulation_);
    TestHits(&simulation_);

    DrawInfoPanel(player_, 448000, 0);
    DrawInfoPanel(&boss_, 448000, 180);
    const FrameCopy actual = CopyFrame();

    Expected expected;
    expected.panels = {{448, 0, PlayerLines("shot/shots : 1 / 100", 1, 2)},
                       {448, 180, BossLines("shot/shots : 1 / 3", 1, 2)}};
    EXPECT_TRUE(SameFrame(actual, Draw(expected)));
}

TEST_F(OverlayTest, PanelLeftIsMilliPixelsAndTopIsPixels) {
    const struct { int left, top, x; } cases[] = {
        {448000, 0, 448}, {448999, 0, 448}, {100000, 300, 100}, {-1500, 40, -1}, {-999, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "left " << c.left << ", top " << c.top);
        PaintFrame(kPaper);
        DrawInfoPanel(player_, c.left, c.top);
        const FrameCopy actual = CopyFrame();
        Expected expected;
        expected.panels = {{c.x, c.top, PlayerLines("shot/shots : 0 / 100")}};
        EXPECT_TRUE(SameFrame(actual, Draw(expected)));
    }
}

TEST_F(OverlayTest, BossWithoutShotsIsNeverReadThrough) {
    const struct { int shotCount; const char* line; } cases[] = {
        {0, "shot/shots : 0 / 0"},
        {-5, "shot/shots : 0 / -5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shotCount);
        boss_.shots = nullptr;
        boss_.shotCount = c.shotCount;
        PaintFrame(kPaper);
        DrawOverlay(&simulation_);
        const FrameCopy actual = CopyFrame();
        Expected expected;
        expected.outlines = std::vector<Box>{kPlayerBox, kBossBox};
        expected.panels = {{448, 0, PlayerLines("shot/shots : 0 / 100")},
                           {448, 180, BossLines(c.line)}};
        EXPECT_TRUE(SameFrame(actual, Draw(expected)));
    }
}

TEST_F(OverlayTest, PanelsSetTheirOwnFont) {
    KitSetFontSize(24);
    KitSetFontThickness(9);
    DrawInfoPanel(player_, 448000, 0);
    const FrameCopy actual = CopyFrame();
    Expected expected;  // Draw sets 12 and 1 itself
    expected.panels = {{448, 0, PlayerLines("shot/shots : 0 / 100")}};
    EXPECT_TRUE(SameFrame(actual, Draw(expected)));
}

// ---- frame-rate meter -------------------------------------------------------

// 1000 / (833 / 50) is 60.024..., 1000 / (980 / 50) is 51.02...
constexpr double kFpsAt17Ms = 1000.0 / (833 / 50.0);
constexpr double kFpsAt20Ms = 1000.0 / (980 / 50.0);

class FpsMeterTest : public OverlayTest {
protected:
    // One frame's share of the overlay: the clock reads `clock_`, then moves
    // on by `stepMs` for the next frame.
    void RunFrame(int stepMs) {
        KitTestSetClock(static_cast<int>(clock_ & 0x7FFFFFFF));
        PaintFrame(kPaper);
        UpdateFpsMeter();
        clock_ += stepMs;
        ++frame_;
    }
    FrameCopy Readout(const char* text) {
        Expected expected;
        expected.readout = text;
        return Draw(expected);
    }

    long long clock_ = 1000;
    int frame_ = 0;
};

TEST_F(FpsMeterTest, ReadoutAppearsInFrame50) {
    const struct { int stepMs; double fps; const char* text; } cases[] = {
        {17, kFpsAt17Ms, "FPS 60.0"},  // 833 ms over a cycle
        {20, kFpsAt20Ms, "FPS 51.0"},  // 980 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepMs);
        ResetFpsMeter();
        for (int frame = 1; frame <= 49; ++frame) {
            RunFrame(c.stepMs);
            ASSERT_EQ(CurrentFpsMeter()->fps, 0.0) << "frame " << frame;
            ASSERT_EQ(FindInk(kPaper).count, 0) << "readout in frame " << frame;
        }
        RunFrame(c.stepMs);
        EXPECT_DOUBLE_EQ(CurrentFpsMeter()->fps, c.fps);
        EXPECT_NEAR(CurrentFpsMeter()->fps, c.stepMs == 17 ? 60.024 : 51.02, 0.001);
        EXPECT_EQ(CurrentFpsMeter()->frameIndex, 0);
        const FrameCopy actual = CopyFrame();
        EXPECT_GT(FindInk(kPaper).count, 0);
        EXPECT_TRUE(SameFrame(actual, Readout(c.text)));
    }
}

TEST_F(FpsMeterTest, ValueIsWorkedOutOnlyWhenACycleEnds) {
    for (int i = 0; i < 50; ++i) RunFrame(17);
    ASSERT_NEAR(CurrentFpsMeter()->fps, kFpsAt17Ms, 1e-9);

    // The next cycle runs at 20 ms; until it ends the readout keeps 60.0.
    const FrameCopy sixty = Readout("FPS 60.0");
    for (int frame = 51; frame <= 99; ++frame) {
        RunFrame(20);
        ASSERT_NEAR(CurrentFpsMeter()->fps, kFpsAt17Ms, 1e-9) << "frame " << frame;
        ASSERT_TRUE(SameFrame(CopyFrame(), sixty)) << "frame " << frame;
    }
    RunFrame(20);  // frame 100
    EXPECT_NEAR(CurrentFpsMeter()->fps, kFpsAt20Ms, 1e-9);
    EXPECT_TRUE(SameFrame(CopyFrame(), Readout("FPS 51.0")));

    for (int frame = 101; frame <= 149; ++frame) RunFrame(17);
    EXPECT_NEAR(CurrentFpsMeter()->fps, kFpsAt20Ms, 1e-9);
    RunFrame(17);  // frame 150
    EXPECT_NEAR(CurrentFpsMeter()->fps, kFpsAt17Ms, 1e-9);
}

TEST_F(FpsMeterTest, CycleReadsTheClockInItsFirstAndLastFrames) {
    RunFrame(17);
    EXPECT_EQ(CurrentFpsMeter()->startTime, 1000);
    EXPECT_EQ(CurrentFpsMeter()->frameIndex, 1);
    for (int i = 1; i < 50; ++i) RunFrame(17);
    EXPECT_EQ(CurrentFpsMeter()->endTime, 1000 + 49 * 17);
    RunFrame(17);  // first frame of the next cycle
    EXPECT_EQ(CurrentFpsMeter()->startTime, 1000 + 50 * 17);
    EXPECT_EQ(CurrentFpsMeter()->frameIndex, 1);
}

TEST_F(FpsMeterTest, CycleAcrossTheClockWrapIsMeasuredByItsTrueSpan) {
    clock_ = 2147483647LL - 400;
    for (int i = 0; i < 50; ++i) RunFrame(17);
    ASSERT_LT(CurrentFpsMeter()->endTime, CurrentFpsMeter()->startTime) << "the clock wrapped";
    EXPECT_NEAR(CurrentFpsMeter()->fps, kFpsAt17Ms, 1e-9);
    EXPECT_TRUE(SameFrame(CopyFrame(), Readout("FPS 60.0")));
}

}  // namespace
