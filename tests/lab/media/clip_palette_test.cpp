#include "lab/media/clip_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lab/media/frame_spool.h"
#include "media_fixture.h"

namespace {

int ChannelError(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

struct Mapped {
    ClipPalette palette;
    std::vector<std::uint8_t> indices;
};

Mapped MapThrough(const std::vector<std::uint32_t>& pixels) {
    ClipColours colours = MakeClipColours();
    EXPECT_TRUE(colours.table);
    CountClipColours(&colours, pixels.data(), pixels.size());
    Mapped mapped;
    mapped.palette = MakeClipPalette(colours);
    MapClipColours(&colours, mapped.palette);
    mapped.indices.resize(pixels.size());
    IndexClipColours(colours, pixels.data(), pixels.size(), mapped.indices.data());
    return mapped;
}

}  // namespace

// Up to 256 colours, each keeps itself; the top byte of a pixel is no part
// of its colour.
TEST(ClipPaletteTest, A256ColourClipKeepsEveryColourExactly) {
    for (int count : {1, 2, 255, 256}) {
        SCOPED_TRACE(count);
        std::vector<std::uint32_t> pixels;
        for (int i = 0; i < count; ++i) {
            const auto colour = static_cast<std::uint32_t>(i * 0x010307 + (i % 3) * 0x400000) & 0xFFFFFF;
            pixels.insert(pixels.end(), static_cast<std::size_t>(1 + i % 5), colour | (i % 2 ? 0xFF000000u : 0u));
        }
        const Mapped mapped = MapThrough(pixels);
        EXPECT_EQ(mapped.palette.size, count);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(mapped.palette.colours[mapped.indices[i]], pixels[i] & 0xFFFFFF) << i;
        }
    }
}

// 4096 colours evenly spread: 256 boxes of about 16, every colour drawn
// with the palette entry nearest to it.
TEST(ClipPaletteTest, ManyColoursMapToTheirNearestOfAnEvenPalette) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t r = 0; r < 64; ++r) {
        for (std::uint32_t g = 0; g < 64; ++g) pixels.push_back((r * 4) << 16 | (g * 4) << 8 | 0x40);
    }
    const Mapped mapped = MapThrough(pixels);
    ASSERT_EQ(mapped.palette.size, 256);
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t drawn = mapped.palette.colours[mapped.indices[i]];
        worst = std::max(worst, ChannelError(drawn, pixels[i]));
        auto distance = [&](std::uint32_t c) {
            int sum = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d = static_cast<int>((c >> shift) & 0xFF) - static_cast<int>((pixels[i] >> shift) & 0xFF);
                sum += d * d;
            }
            return sum;
        };
        for (int p = 0; p < mapped.palette.size; ++p) {
            ASSERT_LE(distance(drawn), distance(mapped.palette.colours[p])) << i;
        }
    }
    // Boxes of 4 by 4 grid steps of 4: no colour is more than 8 off.
    EXPECT_LE(worst, 8);
}

// Colours are weighted by how many pixels use them, so the black of a
// whole playfield keeps its own entry among a thousand stray colours.
TEST(ClipPaletteTest, AColourCoveringMostPixelsStaysExact) {
    std::vector<std::uint32_t> pixels(200000, 0x0A0B0C);
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) pixels.push_back(random() & 0xFFFFFF);
    const Mapped mapped = MapThrough(pixels);
    EXPECT_EQ(mapped.palette.colours[mapped.indices[0]], 0x0A0B0Cu);
}

// Frames come back from the spool in order, as written, as often as asked,
// packed on the caller's thread or on several; noise that does not compress
// goes through as well as flat frames.
TEST(FrameSpoolTest, FramesComeBackInOrderAsOftenAsRead) {
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        ScratchFolder folder;
        std::string error;
        FrameSpool* spool = OpenFrameSpool(folder.path(), kFramePixels, jobs, &error);
        ASSERT_NE(spool, nullptr) << error;
        EXPECT_TRUE(folder.Names().empty()) << "the spool's file is unlinked at once";
        std::mt19937 random(11);
        std::vector<std::vector<std::uint32_t>> frames;
        for (int f = 0; f < 6; ++f) {
            std::vector<std::uint32_t> frame(kFramePixels, static_cast<std::uint32_t>(f * 0x111111));
            if (f % 2 == 1) std::generate(frame.begin(), frame.end(), [&] { return static_cast<std::uint32_t>(random()); });
            ASSERT_TRUE(WriteFrameSpool(spool, frame.data(), &error)) << error;
            frames.push_back(std::move(frame));
        }
        std::vector<std::uint32_t> read(kFramePixels);
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(RewindFrameSpool(spool, &error)) << error;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                ASSERT_TRUE(ReadFrameSpool(spool, read.data(), &error)) << error;
                ASSERT_TRUE(read == frames[f]) << "pass " << pass << ", frame " << f;
            }
            error.clear();
            EXPECT_FALSE(ReadFrameSpool(spool, read.data(), &error));
            EXPECT_EQ(error, "") << "the end is no fault";
        }
        EXPECT_FALSE(WriteFrameSpool(spool, frames[0].data(), &error));
        CloseFrameSpool(spool);
    }
}
