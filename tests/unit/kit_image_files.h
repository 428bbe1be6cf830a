// Image files for the kit's image tests, written byte by byte (PNG through
// libpng), and a fixture that runs the kit headless with a scratch
// folder for them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/media/png_write.h"

namespace kit_image_test {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;  // 0xAARRGGBB, row by row

inline void PutLe16(Bytes* b, std::uint32_t v) {
    b->push_back(v & 0xFF);
    b->push_back((v >> 8) & 0xFF);
}
inline void PutLe32(Bytes* b, std::uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}
inline void SetLe32(Bytes* b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = (v >> (8 * i)) & 0xFF;
}
inline void SetBe32(Bytes* b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = (v >> (8 * (3 - i))) & 0xFF;
}

inline Bytes Png(int w, int h, const Pixels& p, bool alpha) { return EncodePng(w, h, p.data(), alpha); }

// 24-bit BITMAPINFOHEADER BMP, rows padded to 4 bytes, bottom-up unless topDown.
inline Bytes Bmp24(int w, int h, const Pixels& p, bool topDown = false) {
    const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    PutLe32(&b, 54 + rowBytes * h);
    PutLe32(&b, 0);
    PutLe32(&b, 54);
    PutLe32(&b, 40);
    PutLe32(&b, w);
    PutLe32(&b, topDown ? static_cast<std::uint32_t>(-h) : h);
    PutLe16(&b, 1);
    PutLe16(&b, 24);
    PutLe32(&b, 0);
    PutLe32(&b, rowBytes * h);
    for (int i = 0; i < 4; ++i) PutLe32(&b, 0);
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = p[y * w + x];
            b.push_back(c & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back((c >> 16) & 0xFF);
        }
        for (std::uint32_t pad = w * 3; pad < rowBytes; ++pad) b.push_back(0);
    }
    return b;
}

// 32-bit BMP. With a 40-byte header and no masks the fourth byte of each
// pixel is unused and holds `unused`; with alphaMask the header is the
// 108-byte one whose bit-field masks include alpha, and the top byte is alpha.
inline Bytes Bmp32(int w, int h, const Pixels& p, std::uint8_t unused, std::uint32_t alphaMask = 0) {
    const bool masks = alphaMask != 0;
    const std::uint32_t infoSize = masks ? 108 : 40;
    const std::uint32_t dataAt = 14 + infoSize;
    Bytes b = {'B', 'M'};
    PutLe32(&b, dataAt + 4 * w * h);
    PutLe32(&b, 0);
    PutLe32(&b, dataAt);
    PutLe32(&b, infoSize);
    PutLe32(&b, w);
    PutLe32(&b, h);
    PutLe16(&b, 1);
    PutLe16(&b, 32);
    PutLe32(&b, masks ? 3 : 0);  // BI_BITFIELDS or BI_RGB
    PutLe32(&b, 4 * w * h);
    for (int i = 0; i < 4; ++i) PutLe32(&b, 0);
    if (masks) {
        for (std::uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, alphaMask}) PutLe32(&b, m);
        PutLe32(&b, 0x73524742);  // 'sRGB'
        b.resize(dataAt, 0);
    }
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = p[row * w + x];
            b.push_back(c & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back((c >> 16) & 0xFF);
            b.push_back(masks ? static_cast<std::uint8_t>(c >> 24) : unused);
        }
    }
    return b;
}

// A PNG of any kind libpng writes: colourType and bitDepth as in IHDR, rows
// already packed as that kind needs, palette and tRNS when given, and an
// optional gAMA chunk before the data.
struct PngSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    Bytes paletteAlpha;        // tRNS for a palette
    int transparentGrey = -1;  // tRNS for grey
    bool gamma = false;
};

inline Bytes PngOf(const PngSpec& spec) {
    struct Out { static void Write(png_structp png, png_bytep d, png_size_t n) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
        out->insert(out->end(), d, d + n);
    } static void Flush(png_structp) {} };
    // Everything with a destructor exists before setjmp, so a jump back
    // skips none.
    Bytes out;
    std::vector<png_bytep> rows;
    for (const Bytes& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Out::Write, Out::Flush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    }
    if (spec.transparentGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(spec.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    if (spec.gamma) png_set_gAMA_fixed(png, info, 45455);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Uncompressed (type 2) or run-length (type 10) true-colour TGA.
inline Bytes Tga(int w, int h, const Pixels& p, int bits, bool topDown, bool rle = false) {
    Bytes b = {0, 0, static_cast<std::uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe16(&b, w);
    PutLe16(&b, h);
    b.push_back(static_cast<std::uint8_t>(bits));
    b.push_back(static_cast<std::uint8_t>((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0)));
    auto put = [&](std::uint32_t c) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
        if (bits == 32) b.push_back(c >> 24);
    };
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w;) {
            int run = 1;
            while (rle && x + run < w && run < 128 && p[y * w + x + run] == p[y * w + x]) ++run;
            if (rle) b.push_back(static_cast<std::uint8_t>(run > 1 ? 0x80 | (run - 1) : 0));
            put(p[y * w + x]);
            x += run;
        }
    }
    return b;
}

// The 128-byte DDS header; pixel-format fields as given.
inline Bytes DdsHeader(int w, int h, std::uint32_t pfFlags, const char* fourCc, std::uint32_t bits,
                       std::uint32_t r, std::uint32_t g, std::uint32_t bl, std::uint32_t a) {
    Bytes d = {'D', 'D', 'S', ' '};
    PutLe32(&d, 124);
    PutLe32(&d, 0x100F);  // caps, height, width, pixel format, pitch
    PutLe32(&d, h);
    PutLe32(&d, w);
    PutLe32(&d, 0);
    PutLe32(&d, 0);
    PutLe32(&d, 0);
    for (int i = 0; i < 11; ++i) PutLe32(&d, 0);
    PutLe32(&d, 32);
    PutLe32(&d, pfFlags);
    for (int i = 0; i < 4; ++i) d.push_back(fourCc ? fourCc[i] : 0);
    for (std::uint32_t v : {bits, r, g, bl, a}) PutLe32(&d, v);
    PutLe32(&d, 0x1000);
    for (int i = 0; i < 4; ++i) PutLe32(&d, 0);
    return d;
}

constexpr std::uint32_t kDdsRgb = 0x40, kDdsAlphaPixels = 0x1, kDdsFourCc = 0x4;

// Uncompressed DDS with 8-bit channel masks; each pixel packed as the masks say.
inline Bytes DdsRgb(int w, int h, const Pixels& p, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                    std::uint32_t bl, std::uint32_t a) {
    Bytes d = DdsHeader(w, h, kDdsRgb | (a ? kDdsAlphaPixels : 0), nullptr, bits, r, g, bl, a);
    auto place = [](std::uint32_t v8, std::uint32_t mask) {
        return mask ? (v8 << __builtin_ctz(mask)) & mask : 0u;
    };
    for (std::uint32_t c : p) {
        const std::uint32_t v = place((c >> 16) & 0xFF, r) | place((c >> 8) & 0xFF, g) |
                                place(c & 0xFF, bl) | place(c >> 24, a);
        for (std::uint32_t i = 0; i < bits / 8; ++i) d.push_back((v >> (8 * i)) & 0xFF);
    }
    return d;
}

inline Bytes DdsBlocks(int w, int h, const char* fourCc, const Bytes& blocks) {
    Bytes d = DdsHeader(w, h, kDdsFourCc, fourCc, 0, 0, 0, 0, 0);
    d.insert(d.end(), blocks.begin(), blocks.end());
    return d;
}

// A 16x8 baseline JPEG made once with libjpeg (quality 100, no subsampling): the left 8x8 block is
// (200, 40, 40), the right one (30, 60, 220).
inline Bytes Jpeg16x8() {
    return {
        0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0,
        0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
        0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4,
        0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x0a, 0x08, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03,
        0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x97, 0xe8, 0x9c, 0xa0, 0x06, 0x73, 0x80,
        0x09, 0xf7, 0xff, 0xd9,
    };
}

// The kit running headless, a scratch folder below the current directory
// (so relative and backslash paths can be tried) and helpers to fill it.
class KitImageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0);
        KitClear();
        dir_ = "kit_image_test_" + std::to_string(getpid());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
    }
    void TearDown() override {
        KitEnd();
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }

    int LoadBytes(const std::string& name, const Bytes& bytes) { return KitLoadImage(Write(name, bytes).c_str(), 0); }

    // A solid opaque image the size of (w, h), to draw under a test image.
    int Backdrop(int w, int h, std::uint32_t rgb) {
        static int count = 0;
        const Pixels p(std::size_t(w) * h, 0xFF000000u | rgb);
        return LoadBytes("backdrop" + std::to_string(count++) + ".png", Png(w, h, p, false));
    }

    // The frame's pixels in a rectangle that lies on screen.
    static Pixels Frame(int x, int y, int w, int h) {
        Pixels out;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) out.push_back(KitPixel(col, row));
        return out;
    }

    std::string dir_;
};

// What straight-alpha "over" gives for one pixel, rounded to nearest.
inline std::uint32_t Over(std::uint32_t argb, std::uint32_t below) {
    const std::uint32_t a = argb >> 24;
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const std::uint32_t c = ((argb >> s) & 0xFF) * a + ((below >> s) & 0xFF) * (255 - a);
        out |= ((c + 127) / 255) << s;
    }
    return out;
}

}  // namespace kit_image_test
