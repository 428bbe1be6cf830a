// The sprite blend, path by path (the plain loop, AVX2, AVX-512): each must
// give, for every source value, alpha and frame value, the rounded
// straight-alpha mix, and touch no pixel outside its rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/blend_rect.h"

namespace {

const struct {
    KitBlendPath path;
    const char* name;
} kPaths[] = {
    {KitBlendPath::kPlain, "plain"},
    {KitBlendPath::kAvx2, "AVX2"},
    {KitBlendPath::kAvx512, "AVX-512"},
};

// c_src * a + c_dst * (255 - a) over 255, rounded to nearest, per channel.
std::uint32_t Mix(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t a = src >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = ((src >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * (255 - a);
        out |= ((c + 127) / 255) << shift;
    }
    return out;
}

// One row of 256 pixels per (alpha, source value): the frame value runs
// over all 256 in the row, and each channel sees a different pairing.
TEST(KitBlendRect, EveryPathMixesEveryTripleExactly) {
    for (const auto& p : kPaths) {
        std::vector<std::uint32_t> src(256), dst(256), want(256);
        long wrong = 0;
        bool ran = true;
        for (int alpha = 0; alpha < 256 && ran; ++alpha) {
            for (int s = 0; s < 256 && ran; ++s) {
                for (int d = 0; d < 256; ++d) {
                    src[d] = std::uint32_t(alpha) << 24 | std::uint32_t(s) << 16 | std::uint32_t(d) << 8 |
                             std::uint32_t((s * 7 + d) & 0xFF);
                    dst[d] = std::uint32_t(d) << 16 | std::uint32_t(s) << 8 | std::uint32_t((s + d) & 0xFF);
                    want[d] = Mix(src[d], dst[d]);
                }
                ran = KitBlendRectWith(p.path, dst.data(), 256, src.data(), 256, 256, 1);
                for (int d = 0; d < 256 && ran; ++d) wrong += dst[d] != want[d];
            }
        }
        if (!ran) {
            std::printf("the %s path does not run on this processor\n", p.name);
            continue;
        }
        EXPECT_EQ(wrong, 0) << p.name;
    }
}

// Widths of 1 to 40 (every tail of an 8- and a 16-pixel group), several
// rows, a source stride wider than the rectangle and a frame stride that is
// not a multiple of eight: every pixel inside is mixed, every pixel around
// it keeps its value.
TEST(KitBlendRect, EveryPathStaysInsideItsRectangle) {
    constexpr int kFrameStride = 53;
    constexpr int kSourceStride = 47;
    constexpr int kRows = 5;
    constexpr std::uint32_t kAround = 0x00ABCDEF;
    for (const auto& p : kPaths) {
        bool ran = true;
        for (int width = 1; width <= 40 && ran; ++width) {
            std::vector<std::uint32_t> src(kSourceStride * kRows);
            for (std::size_t i = 0; i < src.size(); ++i) {
                src[i] = std::uint32_t((i * 37) & 0xFF) << 24 | (std::uint32_t(i * 2654435761u) & 0xFFFFFF);
            }
            std::vector<std::uint32_t> frame(kFrameStride * (kRows + 2), kAround);
            std::uint32_t* dst = frame.data() + kFrameStride + 3;
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < width; ++col) dst[row * kFrameStride + col] = 0x00102030u + col;
            }
            std::vector<std::uint32_t> want = frame;
            for (int row = 0; row < kRows; ++row) {
                for (int col = 0; col < width; ++col) {
                    want[kFrameStride + 3 + row * kFrameStride + col] =
                        Mix(src[row * kSourceStride + col], dst[row * kFrameStride + col]);
                }
            }

            ran = KitBlendRectWith(p.path, dst, kFrameStride, src.data(), kSourceStride, width, kRows);
            if (ran) {
                EXPECT_EQ(frame, want) << p.name << ", width " << width;
            }
        }
    }
}

}  // namespace
