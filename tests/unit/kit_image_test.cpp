// Loading images: every format read right, told by content, and every kind of
// bad file refused with -1 rather than a crash or a huge allocation.
#include <zlib.h>

#include <string>
#include <vector>

#include "kit_image_files.h"

namespace kit_image_test {
namespace {

const Pixels kOpaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};
const Pixels kAlpha = {0x00FF0000, 0x4000FF00, 0x800000FF, 0xC0FFFFFF, 0xFF000000, 0xFF804020};
constexpr std::uint32_t kGrey = 0x204060;

using Indices = std::vector<int>;  // one per texel, texel i = row * 4 + column

Bytes TgaWithoutAlphaBits(Bytes tga) {
    tga[17] &= 0xF0;
    return tga;
}
Pixels Opaque(Pixels p) {
    for (auto& v : p) v |= 0xFF000000;
    return p;
}

struct FormatCase {
    const char* name;
    Bytes file;
    int width, height;
    Pixels pixels;
    bool hasAlpha;
};

Bytes ColourBlock(std::uint16_t e0, std::uint16_t e1, const Indices& index) {
    Bytes b;
    PutLe16(&b, e0);
    PutLe16(&b, e1);
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= std::uint32_t(index[i]) << (2 * i);
    PutLe32(&b, bits);
    return b;
}
Bytes ExplicitAlphaBlock(const Indices& alpha4) {
    Bytes b(8, 0);
    for (int i = 0; i < 16; ++i) b[i / 2] |= alpha4[i] << (4 * (i % 2));
    return b;
}
Bytes InterpolatedAlphaBlock(int a0, int a1, const Indices& index) {
    Bytes b = {static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= std::uint64_t(index[i]) << (3 * i);
    for (int i = 0; i < 6; ++i) b.push_back((bits >> (8 * i)) & 0xFF);
    return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Cut(Bytes b, std::size_t keep) {
    b.resize(keep);
    return b;
}

// Texels 0..2 and 4..6 are the 3x2 image cut from the top-left of a block.
const Indices kSpread = {0, 1, 2, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

Bytes Dxt1FourColour() { return DdsBlocks(3, 2, "DXT1", ColourBlock(kRed565, kBlue565, kSpread)); }
Bytes Dxt1ThreeColour() {
    return DdsBlocks(3, 2, "DXT1", ColourBlock(kBlue565, kRed565, {0, 1, 2, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
// The colour endpoints are in three-colour order, which DXT3 ignores.
Bytes Dxt3() {
    return DdsBlocks(3, 2, "DXT3",
                     ExplicitAlphaBlock({0, 15, 8, 0, 4, 15, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                         ColourBlock(kBlue565, kRed565, {2, 3, 0, 0, 1, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
Bytes Dxt5(int a0, int a1, const Indices& alphaIndex) {
    return DdsBlocks(3, 2, "DXT5", InterpolatedAlphaBlock(a0, a1, alphaIndex) + ColourBlock(0xFFFF, 0, Indices(16, 0)));
}
// 5x5: four blocks, each one solid colour, of which only a rim of the right
// and bottom ones lies inside the image.
Bytes Dxt1FourBlocks() {
    const Indices solid(16, 0);
    return DdsBlocks(5, 5, "DXT1", ColourBlock(kRed565, 0, solid) + ColourBlock(0x07E0, 0, solid) +
                                       ColourBlock(kBlue565, 0, solid) + ColourBlock(0xFFFF, 0, solid));
}
Pixels FourBlocksPixels() {
    Pixels p;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            p.push_back(y < 4 ? (x < 4 ? 0xFFFF0000 : 0xFF00FF00) : (x < 4 ? 0xFF0000FF : 0xFFFFFFFF));
    return p;
}

// A DXT1 block in three-colour order (black, red, their mix, transparent)
// whose transparent texels all lie right of and below a 3x2 image.
Bytes Dxt1TransparentOnlyOutside() {
    return DdsBlocks(3, 2, "DXT1", ColourBlock(0x0000, kRed565, {0, 1, 2, 3, 1, 0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
}

// 8-bit RGB rows of a 3x2 image from its pixels.
std::vector<Bytes> RgbRows(const Pixels& p) {
    std::vector<Bytes> rows(2);
    for (int i = 0; i < 6; ++i)
        for (int s : {16, 8, 0}) rows[i / 3].push_back((p[i] >> s) & 0xFF);
    return rows;
}

// A real 3x2 PNG with an optional chunk (gAMA) before its image data.
Bytes PngWithGamma() {
    PngSpec spec;
    spec.width = 3, spec.height = 2, spec.gamma = true;
    spec.rows = RgbRows(kOpaque);
    return PngOf(spec);
}
// The same with one bit of gAMA's CRC flipped; gAMA follows IHDR at 33.
Bytes BadGammaCrc(Bytes png) {
    png[33 + 8 + 4 + 3] ^= 0x01;
    return png;
}

// Uncompressed DDS whose pixels are given as raw values of bits / 8 bytes.
Bytes DdsRaw(int w, int h, std::uint32_t pfFlags, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
             std::uint32_t b, std::uint32_t a, const std::vector<std::uint32_t>& values) {
    Bytes d = DdsHeader(w, h, pfFlags, nullptr, bits, r, g, b, a);
    for (std::uint32_t v : values)
        for (std::uint32_t i = 0; i < bits / 8; ++i) d.push_back((v >> (8 * i)) & 0xFF);
    return d;
}
constexpr std::uint32_t kDdsLuminance = 0x20000;

std::vector<FormatCase> PngKindCases() {
    PngSpec grey;
    grey.width = 3, grey.height = 2, grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {{0x00, 0x80, 0xFF}, {0x40, 0xC0, 0x01}};
    const Pixels greyPixels = {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF404040, 0xFFC0C0C0, 0xFF010101};

    PngSpec greyKey = grey;
    greyKey.transparentGrey = 0x80;
    Pixels greyKeyPixels = greyPixels;
    greyKeyPixels[1] = 0x00808080;

    PngSpec greyAlpha = grey;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {{0x00, 0xFF, 0x80, 0x00, 0xFF, 0x40}, {0x40, 0xC0, 0xC0, 0x80, 0x01, 0xFF}};

    PngSpec palette;
    palette.width = 3, palette.height = 2, palette.colourType = PNG_COLOR_TYPE_PALETTE, palette.bitDepth = 2;
    palette.palette = {{0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0, 0, 0}};
    palette.paletteAlpha = {0x00, 0x80};
    palette.rows = {{0b00011000}, {0b11100100}};  // indices 0 1 2 / 3 2 1

    PngSpec deep;
    deep.width = 3, deep.height = 2, deep.bitDepth = 16;
    deep.rows = {{0xFF, 0, 0x80, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x12, 0, 0x34, 0, 0x56, 0},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}};

    PngSpec interlaced;
    interlaced.width = 3, interlaced.height = 2, interlaced.interlaced = true;
    interlaced.rows = RgbRows(kOpaque);

    return {
        {"png_grey", PngOf(grey), 3, 2, greyPixels, false},
        {"png_grey_with_transparent_grey", PngOf(greyKey), 3, 2, greyKeyPixels, true},
        {"png_grey_alpha", PngOf(greyAlpha), 3, 2,
         {0xFF000000, 0x00808080, 0x40FFFFFF, 0xC0404040, 0x80C0C0C0, 0xFF010101}, true},
        {"png_palette_with_alpha", PngOf(palette), 3, 2,
         {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0xFF000000, 0xFF0000FF, 0x8000FF00}, true},
        // A 16-bit sample comes down to v / 257 rounded down, as ImageMagick
        // reads it: 0xFF00 is 254.0 of 255, 0x8000 is 127.5.
        {"png_16_bit", PngOf(deep), 3, 2,
         {0xFFFE7F00, 0xFF000000, 0xFF113355, 0xFF000000, 0xFF000000, 0xFFFEFEFE}, false},
        {"png_interlaced", PngOf(interlaced), 3, 2, kOpaque, false},
    };
}

// A 5x2 RLE4 BMP: the bottom row one run alternating indices 1 and 2; the
// top row a run of three 3s, then a run of two alternating 1 and 0.
Bytes BmpRle4() {
    const std::uint32_t colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    Bytes palette;
    for (int i = 0; i < 16; ++i) PutLe32(&palette, colours[i % 4]);
    const Bytes runs = {5, 0x12, 0, 0, 3, 0x33, 2, 0x10, 0, 0, 0, 1};
    const std::uint32_t dataAt = 14 + 40 + static_cast<std::uint32_t>(palette.size());
    Bytes b = {'B', 'M'};
    PutLe32(&b, dataAt + static_cast<std::uint32_t>(runs.size()));
    PutLe32(&b, 0);
    PutLe32(&b, dataAt);
    for (std::uint32_t v : {40u, 5u, 2u}) PutLe32(&b, v);
    PutLe16(&b, 1);
    PutLe16(&b, 4);
    PutLe32(&b, 2);  // BI_RLE4
    PutLe32(&b, static_cast<std::uint32_t>(runs.size()));
    for (std::uint32_t v : {0u, 0u, 16u, 0u}) PutLe32(&b, v);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), runs.begin(), runs.end());
    return b;
}

// A 3x2 16-bit BMP with R5G6B5 masks after its 40-byte header, pixels as
// given, rows bottom-up and padded to 4 bytes.
Bytes Bmp565(const std::vector<std::uint16_t>& values) {
    const std::uint32_t dataAt = 14 + 40 + 12, rowBytes = 8;
    Bytes b = {'B', 'M'};
    PutLe32(&b, dataAt + 2 * rowBytes);
    PutLe32(&b, 0);
    PutLe32(&b, dataAt);
    for (std::uint32_t v : {40u, 3u, 2u}) PutLe32(&b, v);
    PutLe16(&b, 1);
    PutLe16(&b, 16);
    PutLe32(&b, 3);  // BI_BITFIELDS
    PutLe32(&b, 2 * rowBytes);
    for (std::uint32_t v : {0u, 0u, 0u, 0u, 0xF800u, 0x07E0u, 0x001Fu}) PutLe32(&b, v);
    for (int row = 1; row >= 0; --row) {
        for (int x = 0; x < 3; ++x) PutLe16(&b, values[row * 3 + x]);
        PutLe16(&b, 0);
    }
    return b;
}

const Pixels kRuns = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF};


std::vector<FormatCase> FormatCases() {
    return {
        {"png_rgb", Png(3, 2, kOpaque, false), 3, 2, kOpaque, false},
        {"png_rgba", Png(3, 2, kAlpha, true), 3, 2, kAlpha, true},
        {"bmp_bottom_up", Bmp24(3, 2, kOpaque), 3, 2, kOpaque, false},
        {"bmp_top_down", Bmp24(3, 2, kOpaque, true), 3, 2, kOpaque, false},
        // A 32-bit BMP without an alpha mask whose fourth byte is 0 in every
        // pixel has no alpha: black is keyed out. Once any pixel's fourth
        // byte is set, that byte is alpha, as ImageMagick reads it.
        {"bmp_32_unused_byte_zero", Bmp32(3, 2, kOpaque, 0x00), 3, 2, kOpaque, false},
        {"bmp_32_fourth_byte_as_alpha", Bmp32(3, 2, kOpaque, 0x5A), 3, 2,
         {0x5AFF0000, 0x5A00FF00, 0x5A0000FF, 0x5AFFFFFF, 0x5A000000, 0x5A804020}, true},
        {"bmp_32_alpha_mask", Bmp32(3, 2, kAlpha, 0, 0xFF000000), 3, 2, kAlpha, true},
        // Channels narrower than a byte have their bits repeated into the
        // low ones, as ImageMagick reads BMP: 5-bit 4 is 33, 6-bit 48 is 195.
        {"bmp_16_rgb565", Bmp565({0xF800, 0x07E0, 0x001F, 0x2104, 0x0000, 0xC618}), 3, 2,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF212021, 0xFF000000, 0xFFC6C3C6}, false},
        {"bmp_rle4", BmpRle4(), 5, 2,
         {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000,
          0xFF00FF00, 0xFFFF0000},
         false},
        {"tga_24_bottom_up", Tga(3, 2, kOpaque, 24, false), 3, 2, kOpaque, false},
        {"tga_32_top_down", Tga(3, 2, kAlpha, 32, true), 3, 2, kAlpha, true},
        {"tga_24_run_length", Tga(4, 2, kRuns, 24, false, true), 4, 2, kRuns, false},
        // 32 bits a pixel but no alpha bits declared: the fourth byte is
        // not alpha, the image is opaque and its black keyed out.
        {"tga_32_declaring_no_alpha", TgaWithoutAlphaBits(Tga(3, 2, kAlpha, 32, true)), 3, 2, Opaque(kAlpha), false},
        {"dds_a8r8g8b8", DdsRgb(3, 2, kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 3, 2, kAlpha, true},
        {"dds_x8b8g8r8", DdsRgb(3, 2, kOpaque, 32, 0xFF, 0xFF00, 0xFF0000, 0), 3, 2, kOpaque, false},
        {"dds_r8g8b8", DdsRgb(3, 2, kOpaque, 24, 0xFF0000, 0xFF00, 0xFF, 0), 3, 2, kOpaque, false},
        {"dds_r5g6b5", DdsRaw(3, 2, kDdsRgb, 16, 0xF800, 0x07E0, 0x001F, 0,
                              {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410}),
         3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848284}, false},
        {"dds_x1r5g5b5", DdsRaw(3, 2, kDdsRgb, 16, 0x7C00, 0x03E0, 0x001F, 0x8000,
                                {0x7C00, 0x83E0, 0x001F, 0x7FFF, 0x0000, 0x4210}),
         3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF848484}, false},
        {"dds_a1r5g5b5", DdsRaw(3, 2, kDdsRgb | kDdsAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000,
                                {0x7C00, 0x83E0, 0x001F, 0xFFFF, 0x8000, 0x4210}),
         3, 2, {0x00FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF, 0xFF000000, 0x00848484}, true},
        {"dds_x4r4g4b4", DdsRaw(3, 2, kDdsRgb, 16, 0x0F00, 0x00F0, 0x000F, 0xF000,
                                {0x0F00, 0xF0F0, 0x000F, 0x0FFF, 0x0000, 0x0842}),
         3, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF884422}, false},
        {"dds_a4r4g4b4", DdsRaw(3, 2, kDdsRgb | kDdsAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000,
                                {0x8F00, 0xF0F0, 0x000F, 0x4FFF, 0xF000, 0xC842}),
         3, 2, {0x88FF0000, 0xFF00FF00, 0x000000FF, 0x44FFFFFF, 0xFF000000, 0xCC884422}, true},
        {"dds_l8", DdsRaw(3, 2, kDdsLuminance, 8, 0xFF, 0, 0, 0, {0x00, 0x80, 0xFF, 0x40, 0xC0, 0x01}),
         3, 2, {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF404040, 0xFFC0C0C0, 0xFF010101}, false},
        {"dds_a8l8", DdsRaw(3, 2, kDdsLuminance | kDdsAlphaPixels, 16, 0xFF, 0, 0, 0xFF00,
                            {0x00FF, 0x8040, 0xFF00, 0x4080, 0xC0C0, 0xFF01}),
         3, 2, {0x00FFFFFF, 0x80404040, 0xFF000000, 0x40808080, 0xC0C0C0C0, 0xFF010101}, true},
        // Red's mask has a gap (bits 0-3 and 12-15): its eight bits are read
        // packed together, never as a value over 255 spilling into green.
        {"dds_mask_with_gap", DdsRaw(3, 2, kDdsRgb, 16, 0xF00F, 0x0FF0, 0, 0,
                                     {0xF00F, 0x0FF0, 0xF000, 0x000F, 0x0000, 0xFFFF}),
         3, 2, {0xFFFF0000, 0xFF00FF00, 0xFFF00000, 0xFF0F0000, 0xFF000000, 0xFFFFFF00}, false},
        {"dds_dxt1", Dxt1FourColour(), 3, 2,
         {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA, 0xFFFF0000, 0xFF0000FF}, false},
        // Mixed colours and alpha levels are rounded down, as ImageMagick
        // reads them: half of 255 is 127.
        {"dds_dxt1_transparent_texels", Dxt1ThreeColour(), 3, 2,
         {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000, 0x00000000, 0xFF0000FF}, true},
        {"dds_dxt1_blocks_cut_by_edges", Dxt1FourBlocks(), 5, 5, FourBlocksPixels(), false},
        {"dds_dxt1_transparent_only_outside", Dxt1TransparentOnlyOutside(), 3, 2,
         {0xFF000000, 0xFFFF0000, 0xFF7F0000, 0xFFFF0000, 0xFF000000, 0xFF7F0000}, false},
        {"dds_dxt3", Dxt3(), 3, 2,
         {0x005500AA, 0xFFAA0055, 0x880000FF, 0x44FF0000, 0xFFAA0055, 0x115500AA}, true},
        {"dds_dxt5_eight_levels", Dxt5(200, 40, {0, 1, 2, 0, 7, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 3, 2,
         {0xC8FFFFFF, 0x28FFFFFF, 0xB1FFFFFF, 0x3EFFFFFF, 0x6CFFFFFF, 0x9AFFFFFF}, true},
        {"dds_dxt5_six_levels", Dxt5(40, 200, {6, 7, 2, 0, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 3, 2,
         {0x00FFFFFF, 0xFFFFFFFF, 0x48FFFFFF, 0xA8FFFFFF, 0x28FFFFFF, 0xC8FFFFFF}, true},
    };
}

class KitImageLoad : public KitImageFixture {
protected:
    // Reads the image back through the frame twice: drawn opaque, which must
    // give its colours, and drawn transparent over grey, which shows whether
    // and how its alpha (or the black key) is applied.
    void ExpectImage(int handle, const FormatCase& c) {
        int w = -1, h = -1;
        ASSERT_EQ(KitImageSize(handle, &w, &h), 0);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);

        KitClear();
        ASSERT_EQ(KitDrawImage(0, 0, handle, 0), 0);
        Pixels opaque;
        for (std::uint32_t p : c.pixels) opaque.push_back(p & 0xFFFFFF);
        EXPECT_EQ(Frame(0, 0, w, h), opaque);

        ASSERT_EQ(KitDrawImage(0, 0, Backdrop(w, h, kGrey), 0), 0);
        ASSERT_EQ(KitDrawImage(0, 0, handle, 1), 0);
        Pixels over;
        for (std::uint32_t p : c.pixels) {
            if (c.hasAlpha) over.push_back(Over(p, kGrey));
            else over.push_back((p & 0xFFFFFF) ? p & 0xFFFFFF : kGrey);
        }
        EXPECT_EQ(Frame(0, 0, w, h), over);
    }
};

TEST_F(KitImageLoad, EachFormatGivesItsSizeColoursAndAlpha) {
    std::vector<FormatCase> cases = FormatCases();
    for (FormatCase& c : PngKindCases()) cases.push_back(std::move(c));
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int handle = LoadBytes(c.name, c.file);
        ASSERT_GT(handle, 0);
        ExpectImage(handle, c);
    }
}

TEST_F(KitImageLoad, JpegDecodesCloseToItsColours) {
    const int handle = LoadBytes("photo.jpg", Jpeg16x8());
    ASSERT_GT(handle, 0);
    int w = 0, h = 0;
    KitImageSize(handle, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    // A JPEG has no alpha: black would be keyed out, nothing is blended.
    ASSERT_EQ(KitDrawImage(0, 0, handle, 1), 0);
    auto near = [](std::uint32_t got, int r, int g, int b) {
        return std::abs(int((got >> 16) & 255) - r) <= 4 && std::abs(int((got >> 8) & 255) - g) <= 4 &&
               std::abs(int(got & 255) - b) <= 4;
    };
    EXPECT_TRUE(near(KitPixel(3, 4), 200, 40, 40)) << std::hex << KitPixel(3, 4);
    EXPECT_TRUE(near(KitPixel(12, 4), 30, 60, 220)) << std::hex << KitPixel(12, 4);
}

TEST_F(KitImageLoad, FormatIsToldByContentNotName) {
    const struct { const char* name; Bytes file; } cases[] = {
        {"png_named.bmp", Png(3, 2, kOpaque, false)},
        {"bmp_named.png", Bmp24(3, 2, kOpaque)},
        {"jpeg_named.png", Jpeg16x8()},
        {"dds_named.tga", DdsRgb(3, 2, kOpaque, 24, 0xFF0000, 0xFF00, 0xFF, 0)},
        {"tga_named.dds", Tga(3, 2, kOpaque, 24, false)},
        {"tga_without_extension", Tga(3, 2, kOpaque, 24, false)},
    };
    for (const auto& c : cases) {
        EXPECT_GT(LoadBytes(c.name, c.file), 0) << c.name;
    }
}

TEST_F(KitImageLoad, HandlesCountFromOneAndStartAgainAfterTheKitEnds) {
    const std::string path = Write("a.png", Png(3, 2, kOpaque, false));
    EXPECT_EQ(KitLoadImage(path.c_str(), 0), 1);
    EXPECT_EQ(KitLoadImage(path.c_str(), 0), 2);
    EXPECT_EQ(KitLoadImage("no such file", 0), -1);
    EXPECT_EQ(KitLoadImage(path.c_str(), 0), 3);

    KitEnd();
    ASSERT_EQ(KitStart(), 0);
    int w = 0, h = 0;
    EXPECT_EQ(KitImageSize(1, &w, &h), -1);
    EXPECT_EQ(KitDrawImage(0, 0, 1, 0), -1);
    EXPECT_EQ(KitLoadImage(path.c_str(), 0), 1);
    EXPECT_EQ(KitImageSize(1, &w, &h), 0);
}

TEST_F(KitImageLoad, PathsAreReadWithBackslashAsSeparatorAndAnyLength) {
    Write("x.png", Png(3, 2, kOpaque, false));
    EXPECT_GT(KitLoadImage((dir_ + "\\x.png").c_str(), 0), 0);
    EXPECT_GT(KitLoadImage(("./" + dir_ + "/x.png").c_str(), 0), 0);

    // Longer than any fixed buffer a loader might keep, yet a valid path.
    std::string longPath;
    for (int i = 0; i < 1500; ++i) longPath += ".\\";
    EXPECT_GT(KitLoadImage((longPath + dir_ + "\\x.png").c_str(), 0), 0);
}

TEST_F(KitImageLoad, NothingToReadGivesMinusOne) {
    EXPECT_EQ(KitLoadImage(nullptr, 0), -1);
    EXPECT_EQ(KitLoadImage("", 0), -1);
    EXPECT_EQ(KitLoadImage(Path("missing.png").c_str(), 0), -1);
    EXPECT_EQ(KitLoadImage(dir_.c_str(), 0), -1);  // a folder
}

// The decoders are exercised on every kind of damage; each must refuse.
TEST_F(KitImageLoad, DamagedFilesAreRefused) {
    const Bytes png = Png(3, 2, kOpaque, false);
    Bytes pngBadData = png;
    pngBadData[png.size() - 16] ^= 0x5A;  // inside IDAT
    Bytes pngZeroWidth = png;
    SetBe32(&pngZeroWidth, 16, 0);
    const Bytes bmp = Bmp24(3, 2, kOpaque);
    Bytes bmpZeroWidth = bmp;
    SetLe32(&bmpZeroWidth, 18, 0);
    const Bytes jpeg = Jpeg16x8();
    const Bytes tga = Tga(3, 2, kOpaque, 24, false);
    const Bytes tgaRle = Tga(4, 2, kRuns, 24, false, true);
    Bytes tgaZeroWidth = tga;
    tgaZeroWidth[12] = tgaZeroWidth[13] = 0;
    Bytes tgaMappedWithoutMap = tga;
    tgaMappedWithoutMap[2] = 1;
    const Bytes dds = DdsRgb(3, 2, kOpaque, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    Bytes ddsBadHeaderSize = dds;
    SetLe32(&ddsBadHeaderSize, 4, 100);
    Bytes ddsZeroWidth = dds;
    SetLe32(&ddsZeroWidth, 16, 0);
    const Bytes dds565 = DdsRaw(2, 2, kDdsRgb, 16, 0xF800, 0x07E0, 0x1F, 0, {1, 2, 3, 4});
    const Bytes ddsL8 = DdsRaw(2, 2, kDdsLuminance, 8, 0xFF, 0, 0, 0, {1, 2, 3, 4});
    // The scan data of the JPEG but two bytes, then its end marker: libjpeg
    // would fill the rest with grey.
    Bytes jpegShortScan = Cut(jpeg, jpeg.size() - 9);
    jpegShortScan.push_back(0xFF);
    jpegShortScan.push_back(0xD9);

    const struct { const char* name; Bytes file; } cases[] = {
        {"empty", {}},
        {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'}},
        {"gif_signature", {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0, 0, 0, ';'}},
        {"png_signature_only", Cut(png, 8)},
        {"png_cut_in_header", Cut(png, 20)},
        {"png_cut_in_data", Cut(png, png.size() - 20)},
        {"png_damaged_data", pngBadData},
        {"png_optional_chunk_with_bad_crc", BadGammaCrc(PngWithGamma())},
        {"png_without_end_chunk", Cut(png, png.size() - 12)},
        {"png_zero_width", pngZeroWidth},
        {"bmp_signature_only", Cut(bmp, 2)},
        {"bmp_header_only", Cut(bmp, 54)},
        {"bmp_cut_in_pixels", Cut(bmp, bmp.size() - 5)},
        {"bmp_zero_width", bmpZeroWidth},
        {"jpeg_start_and_end_only", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"jpeg_cut_in_tables", Cut(jpeg, 100)},
        {"jpeg_cut_in_scan", Cut(jpeg, jpeg.size() - 20)},
        {"jpeg_without_end_marker", Cut(jpeg, jpeg.size() - 2)},
        {"jpeg_too_little_scan_data", jpegShortScan},
        {"jpeg_no_frame_header_before_scan", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9}},
        {"tga_header_only", Cut(tga, 18)},
        {"tga_cut_in_pixels", Cut(tga, tga.size() - 1)},
        {"tga_run_length_cut", Cut(tgaRle, tgaRle.size() - 2)},
        {"tga_zero_width", tgaZeroWidth},
        {"tga_colour_mapped_without_map", tgaMappedWithoutMap},
        {"dds_magic_only", Cut(dds, 4)},
        {"dds_cut_in_header", Cut(dds, 100)},
        {"dds_cut_in_pixels", Cut(dds, dds.size() - 1)},
        {"dds_bad_header_size", ddsBadHeaderSize},
        {"dds_zero_width", ddsZeroWidth},
        {"dds_dxt1_cut", Cut(Dxt1FourBlocks(), Dxt1FourBlocks().size() - 1)},
        {"dds_dxt3_cut", Cut(Dxt3(), Dxt3().size() - 1)},
        {"dds_dxt5_cut", Cut(Dxt5(1, 2, Indices(16, 0)), 128 + 15)},
        {"dds_16_bit_cut", Cut(dds565, dds565.size() - 1)},
        {"dds_luminance_cut", Cut(ddsL8, ddsL8.size() - 1)},
        {"dds_16_bit_mask_beyond_16_bits", DdsRaw(2, 2, kDdsRgb, 16, 0xF8000, 0x07E0, 0x1F, 0, {1, 2, 3, 4})},
        {"dds_12_bits_a_pixel", DdsRaw(2, 2, kDdsRgb, 12, 0xF00, 0xF0, 0xF, 0, {1, 2, 3, 4, 5, 6})},
        {"dds_no_colour_masks", DdsRaw(2, 2, kDdsRgb | kDdsAlphaPixels, 8, 0, 0, 0, 0xFF, {1, 2, 3, 4})},
        {"dds_alpha_only", DdsRaw(2, 2, 0x2, 8, 0, 0, 0, 0xFF, {1, 2, 3, 4})},
        {"dds_dx10_header", DdsBlocks(1, 1, "DX10", Bytes(40, 0))},
        {"dds_other_compression", DdsBlocks(4, 4, "ATI2", Bytes(16, 0))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadBytes(c.name, c.file), -1) << c.name;
    }
}

// A header may claim any size; such files must be refused before decoding,
// or a damaged 100-byte file could cost gigabytes.
TEST_F(KitImageLoad, AbsurdlyLargeClaimedSizesAreRefused) {
    auto pngClaiming = [](std::uint32_t w, std::uint32_t h) {
        Bytes png = Png(1, 1, {0xFFFFFFFF}, false);
        SetBe32(&png, 16, w);
        SetBe32(&png, 20, h);
        SetBe32(&png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));  // still a valid chunk
        return png;
    };
    auto bmpClaiming = [](std::uint32_t w, std::uint32_t h) {
        Bytes bmp = Bmp24(1, 1, {0xFFFFFFFF});
        SetLe32(&bmp, 18, w);
        SetLe32(&bmp, 22, h);
        return bmp;
    };
    auto jpegClaiming = [](int w, int h) {
        Bytes jpeg = Jpeg16x8();
        for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                jpeg[i + 5] = h >> 8, jpeg[i + 6] = h & 255, jpeg[i + 7] = w >> 8, jpeg[i + 8] = w & 255;
                break;
            }
        }
        return jpeg;
    };
    auto tgaClaiming = [](int w, int h, bool rle) {
        Bytes tga = Tga(3, 2, kOpaque, 24, false, rle);
        tga[12] = w & 255, tga[13] = w >> 8, tga[14] = h & 255, tga[15] = h >> 8;
        return tga;
    };
    auto ddsClaiming = [](std::uint32_t w, std::uint32_t h, Bytes dds) {
        SetLe32(&dds, 12, h);
        SetLe32(&dds, 16, w);
        return dds;
    };
    const Bytes ddsRgb = DdsRgb(3, 2, kOpaque, 32, 0xFF0000, 0xFF00, 0xFF, 0);

    const struct { const char* name; Bytes file; } cases[] = {
        {"png_100000_square", pngClaiming(100000, 100000)},
        {"png_2_to_31", pngClaiming(0x7FFFFFFF, 0x7FFFFFFF)},
        {"png_one_side_too_long", pngClaiming(4097, 1)},
        {"png_other_side_too_long", pngClaiming(1, 4097)},
        {"png_too_many_pixels", pngClaiming(2048, 2049)},
        {"png_16384_by_4096", pngClaiming(16384, 4096)},
        {"bmp_100000_square", bmpClaiming(100000, 100000)},
        {"bmp_top_down_100000", bmpClaiming(100000, static_cast<std::uint32_t>(-100000))},
        {"bmp_most_negative_height", bmpClaiming(4, 0x80000000u)},
        {"jpeg_65535_square", jpegClaiming(65535, 65535)},
        {"jpeg_one_side_too_long", jpegClaiming(4097, 8)},
        {"jpeg_16384_by_4096", jpegClaiming(16384, 4096)},
        {"jpeg_too_many_pixels", jpegClaiming(4096, 1025)},
        {"tga_65535_square", tgaClaiming(65535, 65535, false)},
        {"tga_run_length_65535_square", tgaClaiming(65535, 65535, true)},
        {"dds_100000_square", ddsClaiming(100000, 100000, ddsRgb)},
        {"dds_too_many_pixels", ddsClaiming(2049, 2048, ddsRgb)},
        {"dds_dxt1_100000_square", ddsClaiming(100000, 100000, Dxt1FourColour())},
        {"dds_most_unsigned", ddsClaiming(0xFFFFFFFF, 0xFFFFFFFF, Dxt1FourColour())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadBytes(c.name, c.file), -1) << c.name;
    }
}

TEST_F(KitImageLoad, LargestAllowedSidesStillLoad) {
    const struct { int w, h; } sizes[] = {{4096, 1}, {1, 4096}};
    for (const auto& s : sizes) {
        const Pixels p(std::size_t(s.w) * s.h, 0xFF102030);
        const int handle = LoadBytes("long.png", Png(s.w, s.h, p, false));
        ASSERT_GT(handle, 0);
        int w = 0, h = 0;
        KitImageSize(handle, &w, &h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    }
}

// ---- masks -----------------------------------------------------------------

class KitImageMask : public KitImageLoad {
protected:
    // Colour and mask for a 3x2 image: the mask's red gives alpha 0, 64, 128,
    // 192, 255, 255; its green and blue are noise that must not count.
    const Pixels colour_ = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};
    const Pixels mask_ = {0xFF00FF00, 0xFF4000FF, 0xFF80FF00, 0xFFC01234, 0xFFFF0000, 0xFFFFFFFF};

    FormatCase Masked() const {
        Pixels p;
        for (std::size_t i = 0; i < colour_.size(); ++i) p.push_back((colour_[i] & 0xFFFFFF) | (mask_[i] & 0xFF0000) << 8);
        return {"masked", {}, 3, 2, p, true};
    }
    FormatCase Plain() const { return {"plain", {}, 3, 2, colour_, false}; }
};

TEST_F(KitImageMask, MaskNameTakesUnderscoreABeforeTheFileNamesFirstDot) {
    const struct { const char* image; const char* mask; const char* loadAs; } cases[] = {
        {"frame.png", "frame_a.png", "/frame.png"},
        {"frame.png", "frame_a.png", "\\frame.png"},
        {"noext", "noext_a", "/noext"},
        {"two.dots.png", "two_a.dots.png", "/two.dots.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.loadAs) + " with " + c.mask);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        Write(c.image, Png(3, 2, colour_, false));
        Write(c.mask, Png(3, 2, mask_, false));
        const int handle = KitLoadImage((dir_ + c.loadAs).c_str(), 0);
        ASSERT_GT(handle, 0);
        ExpectImage(handle, Masked());
    }
}

// The dots of "./" belong to a folder; the mask is looked for beside the
// file, not in a folder named "_a./...".
TEST_F(KitImageMask, DotsInFoldersAreNotTheFileNamesDot) {
    Write("x.png", Png(3, 2, colour_, false));
    Write("x_a.png", Png(3, 2, mask_, false));
    const int handle = KitLoadImage(("./" + dir_ + "/x.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    ExpectImage(handle, Masked());
}

TEST_F(KitImageMask, MaskReplacesAlphaTheImageAlreadyHad) {
    Pixels see_through = colour_;
    for (auto& p : see_through) p &= 0x00FFFFFF;
    Write("pic.png", Png(3, 2, see_through, true));
    Write("pic_a.png", Png(3, 2, mask_, false));
    const int handle = KitLoadImage(Path("pic.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    ExpectImage(handle, Masked());
}

TEST_F(KitImageMask, MaskMayBeAnyFormat) {
    Write("pic.png", Png(3, 2, colour_, false));
    Write("pic_a.png", Bmp24(3, 2, mask_));  // a BMP under a PNG name
    const int handle = KitLoadImage(Path("pic.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    ExpectImage(handle, Masked());
}

TEST_F(KitImageMask, WithoutAReadableMaskTheImageIsPlain) {
    Write("pic.png", Png(3, 2, colour_, false));
    int handle = KitLoadImage(Path("pic.png").c_str(), 0);  // no mask at all
    ASSERT_GT(handle, 0);
    ExpectImage(handle, Plain());

    Write("pic_a.png", Cut(Png(3, 2, mask_, false), 30));  // a mask that cannot be read
    handle = KitLoadImage(Path("pic.png").c_str(), 0);
    ASSERT_GT(handle, 0);
    ExpectImage(handle, Plain());
}

TEST_F(KitImageMask, MaskOfAnotherSizeFailsTheWholeLoad) {
    const struct { int w, h; } sizes[] = {{2, 2}, {4, 2}, {3, 1}, {3, 3}, {2, 3}};
    Write("pic.png", Png(3, 2, colour_, false));
    for (const auto& s : sizes) {
        Write("pic_a.png", Png(s.w, s.h, Pixels(std::size_t(s.w) * s.h, 0xFFFFFFFF), false));
        EXPECT_EQ(KitLoadImage(Path("pic.png").c_str(), 0), -1) << s.w << "x" << s.h;
    }
}

}  // namespace
}  // namespace kit_image_test
