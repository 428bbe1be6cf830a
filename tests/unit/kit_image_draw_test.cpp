// Drawing images into the frame: placement, clipping at every edge and at
// any int position, the three transparency cases and unknown handles.
#include <climits>
#include <string>
#include <vector>

#include "kit_image_files.h"

namespace kit_image_test {
namespace {

class KitImageDraw : public KitImageFixture {
protected:
    // No two pixels alike (up to 1024 a side) and none black, so every
    // pixel's place shows.
    static Pixels Distinct(int w, int h) {
        Pixels p;
        for (std::uint32_t y = 0; y < std::uint32_t(h); ++y)
            for (std::uint32_t x = 0; x < std::uint32_t(w); ++x)
                p.push_back(0xFF000080u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) | (y >> 8) << 2);
        return p;
    }

    // The whole frame as it must be after drawing a w x h image at (x, y)
    // over a cleared frame.
    static Pixels Expected(long long x, long long y, int w, int h, const Pixels& p) {
        Pixels frame(std::size_t(kKitScreenWidth) * kKitScreenHeight, 0);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const long long fx = x + col, fy = y + row;
                if (fx >= 0 && fx < kKitScreenWidth && fy >= 0 && fy < kKitScreenHeight)
                    frame[fy * kKitScreenWidth + fx] = p[row * w + col] & 0xFFFFFF;
            }
        return frame;
    }

    static Pixels WholeFrame() {
        const std::uint32_t* f = KitFramePixels();
        return Pixels(f, f + kKitScreenWidth * kKitScreenHeight);
    }
};

TEST_F(KitImageDraw, TopLeftPixelLandsAtXY) {
    const Pixels p = Distinct(5, 3);
    const int handle = LoadBytes("pic.png", Png(5, 3, p, false));
    ASSERT_EQ(KitDrawImage(10, 20, handle, 0), 0);
    EXPECT_EQ(WholeFrame(), Expected(10, 20, 5, 3, p));
}

TEST_F(KitImageDraw, ClipsAtEveryEdgeAndAnyPosition) {
    const Pixels p = Distinct(5, 3);
    const int handle = LoadBytes("pic.png", Png(5, 3, p, false));
    const struct { int x, y; bool visible; } cases[] = {
        {-2, 100, true},   {637, 100, true},  {100, -1, true},   {100, 478, true},
        {-4, -2, true},    {639, 479, true},  {-4, 477, true},   {636, -2, true},
        {-5, 100, false},  {640, 100, false}, {100, -3, false},  {100, 480, false},
        {INT_MIN, 0, false}, {0, INT_MIN, false}, {INT_MAX, 0, false}, {0, INT_MAX, false},
        {INT_MAX - 2, INT_MAX - 1, false}, {INT_MIN, INT_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        KitClear();
        EXPECT_EQ(KitDrawImage(c.x, c.y, handle, 0), c.visible ? 0 : -1);
        EXPECT_EQ(WholeFrame(), Expected(c.x, c.y, 5, 3, p));
    }
}

TEST_F(KitImageDraw, ImageLargerThanTheFrameIsCutOnAllSides) {
    const Pixels p = Distinct(700, 500);
    const int handle = LoadBytes("big.png", Png(700, 500, p, false));
    for (const int transparent : {0, 1}) {
        KitClear();
        ASSERT_EQ(KitDrawImage(-30, -10, handle, transparent), 0);
        EXPECT_EQ(WholeFrame(), Expected(-30, -10, 700, 500, p)) << transparent;
    }
}

// The same pixels drawn three ways over a grey backdrop: blended by alpha,
// keyed on black, and drawn opaque with the flag clear.
TEST_F(KitImageDraw, TransparencyFlagAndAlpha) {
    constexpr std::uint32_t kBackdrop = 0x406080;
    const Pixels withAlpha = {0x00FF0000, 0x0100FF00, 0x400000FF, 0x80FFFFFF, 0xC0102030, 0xFEFF00FF, 0xFF000000, 0xFFABCDEF};
    const Pixels noAlpha = {0xFF000000, 0xFF010000, 0xFF000001, 0xFF123456, 0xFF000000, 0xFFFFFFFF, 0xFF000100, 0xFF000000};
    const int alphaImage = LoadBytes("alpha.png", Png(8, 1, withAlpha, true));
    const int plainImage = LoadBytes("plain.png", Png(8, 1, noAlpha, false));
    const int backdrop = Backdrop(8, 1, kBackdrop);

    Pixels blended, keyed, alphaOpaque, plainOpaque;
    for (std::uint32_t px : withAlpha) blended.push_back(Over(px, kBackdrop));
    for (std::uint32_t px : noAlpha) keyed.push_back((px & 0xFFFFFF) ? px & 0xFFFFFF : kBackdrop);
    for (std::uint32_t px : withAlpha) alphaOpaque.push_back(px & 0xFFFFFF);
    for (std::uint32_t px : noAlpha) plainOpaque.push_back(px & 0xFFFFFF);
    // Spot checks that the model above means what it should.
    ASSERT_EQ(blended[0], kBackdrop);      // alpha 0 leaves the pixel
    ASSERT_EQ(blended[6], 0x000000u);      // alpha 255 replaces it, black included
    ASSERT_EQ(blended[3], 0xA0B0C0u);      // half way

    const struct { const char* name; int image; int transparent; Pixels expected; } cases[] = {
        {"alpha blended", alphaImage, 1, blended},
        {"black keyed", plainImage, 1, keyed},
        {"alpha ignored when flag clear", alphaImage, 0, alphaOpaque},
        {"black drawn when flag clear", plainImage, 0, plainOpaque},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(KitDrawImage(100, 50, backdrop, 0), 0);
        ASSERT_EQ(KitDrawImage(100, 50, c.image, c.transparent), 0);
        EXPECT_EQ(Frame(100, 50, 8, 1), c.expected) << c.name;
    }
}

TEST_F(KitImageDraw, BlendIsExactForEveryAlpha) {
    Pixels ramp;
    for (std::uint32_t a = 0; a < 256; ++a) ramp.push_back(a << 24 | (255 - a) << 16 | a << 8 | 0x37);
    const int image = LoadBytes("ramp.png", Png(256, 1, ramp, true));
    for (const std::uint32_t below : {0x000000u, 0xFFFFFFu, 0x80FF01u}) {
        ASSERT_EQ(KitDrawImage(0, 0, Backdrop(256, 1, below), 0), 0);
        ASSERT_EQ(KitDrawImage(0, 0, image, 1), 0);
        Pixels expected;
        for (std::uint32_t px : ramp) expected.push_back(Over(px, below));
        EXPECT_EQ(Frame(0, 0, 256, 1), expected) << std::hex << below;
    }
}

TEST_F(KitImageDraw, HandlesThatNameNoImageDrawNothing) {
    const int handle = LoadBytes("pic.png", Png(5, 3, Distinct(5, 3), false));
    ASSERT_EQ(handle, 1);
    for (const int bad : {-1, 0, 2, 1000, INT_MIN, INT_MAX}) {
        KitClear();
        EXPECT_EQ(KitDrawImage(0, 0, bad, 1), -1) << bad;
        EXPECT_EQ(KitDrawImage(0, 0, bad, 0), -1) << bad;
        EXPECT_EQ(WholeFrame(), Pixels(std::size_t(kKitScreenWidth) * kKitScreenHeight, 0)) << bad;
        int w = 7, h = 7;
        EXPECT_EQ(KitImageSize(bad, &w, &h), -1) << bad;
        EXPECT_EQ(w, 7);
    }
}

TEST_F(KitImageDraw, EndingTheKitReleasesEveryImage) {
    const int first = LoadBytes("a.png", Png(5, 3, Distinct(5, 3), false));
    const int second = LoadBytes("b.png", Png(5, 3, Distinct(5, 3), false));
    KitEnd();
    ASSERT_EQ(KitStart(), 0);
    KitClear();
    EXPECT_EQ(KitDrawImage(0, 0, first, 0), -1);
    EXPECT_EQ(KitDrawImage(0, 0, second, 0), -1);
    EXPECT_EQ(WholeFrame(), Pixels(std::size_t(kKitScreenWidth) * kKitScreenHeight, 0));
}

}  // namespace
}  // namespace kit_image_test
