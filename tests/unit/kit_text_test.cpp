// The kit's rectangles and text, read back pixel by pixel from the headless frame.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frame_probe.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"

namespace {

constexpr KitColour kInk = 0x123456;

class KitDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitClear();
    }
    void TearDown() override { KitEnd(); }
};

// ---- rectangles -------------------------------------------------------------

// What a rectangle should cover, worked out independently of the kit.
bool RectCovers(long long x, long long y, long long l, long long t, long long r, long long b,
                bool fill) {
    if (r <= l || b <= t) return false;
    if (x < l || x > r - 1 || y < t || y > b - 1) return false;
    return fill || x == l || x == r - 1 || y == t || y == b - 1;
}

struct RectCase {
    const char* what;
    int left, top, right, bottom;
};

const RectCase kRectCases[] = {
    {"inside", 10, 20, 18, 26},
    {"one pixel", 5, 5, 6, 6},
    {"one column", 30, 5, 31, 40},
    {"the whole frame", 0, 0, 640, 480},
    {"clipped left", -5, 10, 20, 30},
    {"clipped top", 10, -5, 20, 30},
    {"clipped right", 630, 10, 650, 30},
    {"clipped bottom", 10, 470, 30, 490},
    {"only the corner pixel left", -1, -1, 1, 1},
    {"around the frame", -10, -10, 700, 500},
    {"far left, right edge on screen", INT_MIN, 5, 100, 50},
    {"far right, left edge on screen", 600, 5, INT_MAX, 50},
    {"whole int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    {"wholly off to the right", 700, 10, 800, 20},
    {"wholly off above", 10, -50, 20, -10},
    {"empty width", 10, 10, 10, 20},
    {"empty height", 10, 10, 20, 10},
    {"inverted", 20, 20, 10, 10},
    {"inverted across the int range", INT_MAX, INT_MAX, INT_MIN, INT_MIN},
};

TEST_F(KitDrawingTest, RectanglesCoverExactlyTheirPixels) {
    for (const bool fill : {false, true}) {
        for (const RectCase& c : kRectCases) {
            SCOPED_TRACE(std::string(c.what) + (fill ? " filled" : " outline"));
            KitClear();
            KitDrawRect(c.left, c.top, c.right, c.bottom, kInk, fill ? 1 : 0);
            int wrong = 0;
            for (int y = 0; y < kKitScreenHeight; ++y) {
                for (int x = 0; x < kKitScreenWidth; ++x) {
                    const bool want = RectCovers(x, y, c.left, c.top, c.right, c.bottom, fill);
                    if ((KitPixel(x, y) == kInk) != want && ++wrong <= 3) {
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") should "
                                      << (want ? "" : "not ") << "be drawn";
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(KitDrawingTest, OutlineEnclosesRightAndBottomExclusive) {
    KitDrawRect(10, 20, 18, 26, kInk, 0);
    EXPECT_EQ(FindInk(0).count, 2 * 8 + 2 * 6 - 4);
    EXPECT_EQ(KitPixel(17, 25), kInk);
    EXPECT_EQ(KitPixel(18, 25), 0u);
    EXPECT_EQ(KitPixel(17, 26), 0u);
    EXPECT_EQ(KitPixel(11, 21), 0u);  // the inside is left alone
    EXPECT_EQ(KitPixel(16, 24), 0u);
}

TEST_F(KitDrawingTest, ColourKeepsOnlyRedGreenBlue) {
    KitDrawRect(0, 0, 2, 2, 0xFF000000u | kInk, 1);
    EXPECT_EQ(KitPixel(1, 1), kInk);
}

// ---- text -------------------------------------------------------------------

InkBounds DrawAlone(int x, int y, const char* text) {
    KitClear();
    KitDrawText(x, y, kInk, "%s", text);
    return FindInk(0);
}

// The step from one character to the next, read off the frame: the last
// character lands that much further right for every character before it.
int PenAfter(const char* text) {
    const int alone = DrawAlone(0, 0, "X").right;
    return DrawAlone(0, 0, (std::string(text) + "X").c_str()).right - alone;
}

TEST_F(KitDrawingTest, TextDrawsInItsColourWithinTheCell) {
    const InkBounds ink = DrawAlone(100, 50, "A");
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.top, 50);
    EXPECT_LT(ink.bottom, 50 + 12);
    EXPECT_GE(ink.left, 100);
    EXPECT_EQ(FindInk(0).count, ink.count);
    for (int y = ink.top; y <= ink.bottom; ++y) {
        for (int x = ink.left; x <= ink.right; ++x) {
            const std::uint32_t p = KitPixel(x, y);
            EXPECT_TRUE(p == 0 || p == kInk) << "anti-aliased pixel at " << x << ", " << y;
        }
    }
}

TEST_F(KitDrawingTest, CellOfSize12HoldsAscentAndDescentIn12Rows) {
    // Tall capitals, an accent-high bar and descenders together.
    const InkBounds ink = DrawAlone(20, 200, "W|gjpqy_");
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.top, 200);
    EXPECT_LE(ink.bottom, 200 + 11);
    EXPECT_GE(ink.bottom - ink.top + 1, 9) << "a 12-pixel cell should not hold a tiny face";
}

TEST_F(KitDrawingTest, EmptyTextDrawsNothing) {
    EXPECT_EQ(DrawAlone(10, 10, "").count, 0);
    const char* empty = "";
    KitDrawText(10, 10, kInk, empty);
    EXPECT_EQ(FindInk(0).count, 0);
}

TEST_F(KitDrawingTest, PitchIsFixed) {
    const int pitch = PenAfter("i");
    EXPECT_GT(pitch, 0);
    for (const char* text : {"ii", "WW", "..", "  ", "@@", "iW"}) {
        EXPECT_EQ(PenAfter(text), 2 * pitch) << text;
    }
}

TEST_F(KitDrawingTest, FormatsLikePrintf) {
    KitDrawText(10, 10, kInk, "x:%d %s %.1f", -320000, "ab", 60.024);
    const FrameCopy formatted = CopyFrame();
    DrawAlone(10, 10, "x:-320000 ab 60.0");
    EXPECT_TRUE(SameFrame(CopyFrame(), formatted));
}

TEST_F(KitDrawingTest, BytesWithoutGlyphDrawAsQuestionMarks) {
    DrawAlone(10, 10, "a?b??");
    const FrameCopy expected = CopyFrame();
    DrawAlone(10, 10, "a\x01" "b\xff\x7f");
    EXPECT_TRUE(SameFrame(CopyFrame(), expected));
}

// The same text drawn at an edge must be the text drawn in the open, shifted
// and cut at the frame's border.
TEST_F(KitDrawingTest, TextIsClippedAtEveryEdge) {
    constexpr int kOpenX = 300, kOpenY = 200;
    const char* text = "WMW";
    DrawAlone(kOpenX, kOpenY, text);
    const FrameCopy open = CopyFrame();

    const struct { int x, y; } cases[] = {
        {-5, 100}, {100, -5}, {625, 100}, {100, 472}, {-6, -7}, {630, 475},
        {INT_MIN, 100}, {INT_MAX, 100}, {100, INT_MIN}, {100, INT_MAX},
        {INT_MIN, INT_MIN}, {-100000, 100}, {100, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "at " << c.x << ", " << c.y);
        DrawAlone(c.x, c.y, text);
        int wrong = 0;
        for (int y = 0; y < kKitScreenHeight; ++y) {
            for (int x = 0; x < kKitScreenWidth; ++x) {
                const long long ox = static_cast<long long>(x) - c.x + kOpenX;
                const long long oy = static_cast<long long>(y) - c.y + kOpenY;
                const bool inOpen = ox >= 0 && ox < kKitScreenWidth && oy >= 0 &&
                                    oy < kKitScreenHeight &&
                                    open[oy * kKitScreenWidth + ox] == kInk;
                if ((KitPixel(x, y) == kInk) != inOpen) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(KitDrawingTest, LongTextIsCutAt2047Characters) {
    // 2047 'a's fill the buffer; the 'W's after them must be cut off. Drawn
    // so that only the last seven buffered characters land on the frame, the
    // line must read as seven 'a's and no 'W'.
    const std::string text = std::string(2047, 'a') + std::string(953, 'W');
    const int pitch = PenAfter("a");
    ASSERT_GT(pitch, 0);
    DrawAlone(0, 0, "aaaaaaa");
    const FrameCopy expected = CopyFrame();
    DrawAlone(-2040 * pitch, 0, text.c_str());
    EXPECT_TRUE(SameFrame(CopyFrame(), expected));

    // A conversion that alone overflows the buffer.
    KitClear();
    KitDrawText(0, 100, kInk, "%3000d|%s", 7, text.c_str());
    const InkBounds ink = FindInk(0);
    EXPECT_GE(ink.top, 100);
    EXPECT_LT(ink.bottom, 112);
}

TEST_F(KitDrawingTest, NullFormatDrawsNothing) {
    const char* none = nullptr;
    KitDrawText(0, 0, kInk, none);
    EXPECT_EQ(FindInk(0).count, 0);
}

// ---- the face's settings ----------------------------------------------------

TEST_F(KitDrawingTest, SettingValuesInForceDoesNotRebuildTheFace) {
    KitSetFontSize(12);
    KitSetFontThickness(1);
    KitDrawText(0, 0, kInk, "A");
    const int builds = KitTestFontBuilds();
    for (int frame = 0; frame < 5; ++frame) {
        KitSetFontSize(12);
        KitSetFontThickness(1);
        KitDrawText(0, 0, kInk, "A");
    }
    EXPECT_EQ(KitTestFontBuilds(), builds);

    // A thickness that selects the same weight is no change either.
    KitSetFontThickness(2);
    KitDrawText(0, 0, kInk, "A");
    EXPECT_EQ(KitTestFontBuilds(), builds);

    // Changes made and undone between two drawings cost nothing.
    KitSetFontSize(20);
    KitSetFontThickness(9);
    KitSetFontSize(12);
    KitSetFontThickness(1);
    KitDrawText(0, 0, kInk, "A");
    EXPECT_EQ(KitTestFontBuilds(), builds);
}

TEST_F(KitDrawingTest, ChangingSizeOrWeightRebuildsOnceAtTheNextDrawing) {
    KitDrawText(0, 0, kInk, "A");
    const int builds = KitTestFontBuilds();
    KitSetFontSize(24);
    EXPECT_EQ(KitTestFontBuilds(), builds) << "the face is built when text is drawn";
    KitDrawText(0, 0, kInk, "A");
    KitDrawText(0, 0, kInk, "A");
    EXPECT_EQ(KitTestFontBuilds(), builds + 1);
    KitSetFontThickness(9);
    KitDrawText(0, 0, kInk, "A");
    EXPECT_EQ(KitTestFontBuilds(), builds + 2);
}

TEST_F(KitDrawingTest, SizeSetsTheCellHeight) {
    const InkBounds small = DrawAlone(0, 0, "W|gjy_");
    const int smallPitch = PenAfter("i");
    KitSetFontSize(24);
    const InkBounds large = DrawAlone(0, 0, "W|gjy_");
    EXPECT_LE(large.bottom, 23);
    EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
    EXPECT_GT(PenAfter("i"), smallPitch);
}

TEST_F(KitDrawingTest, SizesOutOfReasonAreHeldToTheFrame) {
    for (const int size : {-5, 0, 1, 2, 480}) {
        SCOPED_TRACE(size);
        KitSetFontSize(size);
        const InkBounds ink = DrawAlone(0, 0, "Ag");
        if (size >= 12) {
            EXPECT_GT(ink.count, 0);
        }
    }
    // Beyond the frame's height the cell stays the frame's height.
    const int builds = KitTestFontBuilds();
    KitSetFontSize(100000);
    KitDrawText(0, 0, kInk, "A");
    EXPECT_EQ(KitTestFontBuilds(), builds);
}

TEST_F(KitDrawingTest, HeavyThicknessDrawsBold) {
    // Large enough that the bold stroke is more than a rounding of pixels.
    KitSetFontSize(24);
    const int regular = DrawAlone(0, 0, "WMWMW").count;
    KitSetFontThickness(9);
    const int bold = DrawAlone(0, 0, "WMWMW").count;
    EXPECT_GT(bold, regular);
}

TEST_F(KitDrawingTest, EndingTheKitReleasesTheFaceAndRestoresDefaults) {
    // Nothing is built yet in this run of the kit: ending it must cope.
    KitEnd();
    ASSERT_EQ(KitStart(), 0);
    KitSetFontSize(30);
    KitDrawText(0, 0, kInk, "A");
    const int builds = KitTestFontBuilds();
    KitEnd();
    ASSERT_EQ(KitStart(), 0);
    const InkBounds ink = DrawAlone(0, 0, "W|gjy_");
    EXPECT_EQ(KitTestFontBuilds(), builds + 1) << "the face was released with the kit";
    EXPECT_GT(ink.count, 0) << "text draws again after a restart";
    EXPECT_LT(ink.bottom, 12) << "the restarted kit uses the default size";
}

}  // namespace
