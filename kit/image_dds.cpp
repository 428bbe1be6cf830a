// Every read is checked against the file's size before it is made; the
// size checks are done in 64 bits so a huge claimed size cannot wrap.
#include "kit/image_dds.h"

#include <cstring>
#include <string>
#include <utility>

#include "kit/image_channel.h"
#include "kit/image_header.h"

namespace {

constexpr std::size_t kHeaderSize = 4 + 124;  // magic + DDS_HEADER
constexpr std::uint32_t kPixelFormatAlphaPixels = 0x1;
constexpr std::uint32_t kPixelFormatFourCc = 0x4;
constexpr std::uint32_t kPixelFormatRgb = 0x40;
constexpr std::uint32_t kPixelFormatLuminance = 0x20000;
// Palette indices of 1, 2, 4 or 8 bits, or indices into an 8-bit palette. A
// file with any of them holds indices, not colours, whatever else it sets.
constexpr std::uint32_t kPixelFormatPalettes = 0x800 | 0x1000 | 0x8 | 0x20 | 0x10;

bool Damaged(KitImageFault* fault, const std::string& what) {
    return KitFail(fault, KitImageFailure::kDamaged, "damaged DDS: " + what);
}
bool Unsupported(KitImageFault* fault, const std::string& what) {
    return KitFail(fault, KitImageFailure::kUnsupportedFormat, "unsupported DDS: " + what);
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
constexpr std::uint32_t FourCc(const char (&s)[5]) {
    return static_cast<std::uint8_t>(s[0]) | (static_cast<std::uint8_t>(s[1]) << 8) |
           (static_cast<std::uint8_t>(s[2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24);
}

std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// RGB with 8 to 32 bits a pixel (R5G6B5, A1R5G5B5, A4R4G4B4, R8G8B8,
// A8R8G8B8 and any other masks), and luminance (L8, A8L8, L16), whose one
// channel is in the red mask and gives grey.
bool DecodeUncompressed(const std::uint8_t* pf, const std::uint8_t* data, std::size_t size,
                        KitImage* out, KitImageFault* fault) {
    const std::uint32_t flags = Le32(pf + 4);
    const std::uint32_t bits = Le32(pf + 12);
    const bool luminance = (flags & kPixelFormatLuminance) != 0;
    if ((flags & kPixelFormatRgb) == 0 && !luminance) return Unsupported(fault, "neither colour nor luminance");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Unsupported(fault, std::to_string(bits) + " bits a pixel");
    }
    const KitChannel red(Le32(pf + 16));
    const KitChannel green(luminance ? 0 : Le32(pf + 20));
    const KitChannel blue(luminance ? 0 : Le32(pf + 24));
    const KitChannel alpha((flags & kPixelFormatAlphaPixels) ? Le32(pf + 28) : 0);
    const std::uint32_t allMasks = red.mask() | green.mask() | blue.mask() | alpha.mask();
    if (red.mask() == 0 && green.mask() == 0 && blue.mask() == 0) return Unsupported(fault, "no colour channel");
    if (bits < 32 && (allMasks >> bits) != 0) return Damaged(fault, "a channel mask beyond the pixel's bits");

    const std::uint64_t bytesPerPixel = bits / 8;
    const std::uint64_t need = std::uint64_t(out->width) * out->height * bytesPerPixel;
    if (size - kHeaderSize < need) return Damaged(fault, "cut short");

    out->hasAlpha = alpha.mask() != 0;
    out->pixels.resize(std::size_t(out->width) * out->height);
    const std::uint8_t* src = data + kHeaderSize;
    for (std::uint32_t& dst : out->pixels) {
        std::uint32_t p = 0;
        for (std::uint64_t i = 0; i < bytesPerPixel; ++i) p |= std::uint32_t(src[i]) << (8 * i);
        src += bytesPerPixel;
        const std::uint32_t r = red.Read(p, 0);
        dst = luminance ? Argb(alpha.Read(p, 255), r, r, r)
                        : Argb(alpha.Read(p, 255), r, green.Read(p, 0), blue.Read(p, 0));
    }
    return true;
}

// ---- block compression -----------------------------------------------------

std::uint32_t Expand565(std::uint32_t c) {
    const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return Argb(255, (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
}

// The weighted mean of two colours, each channel rounded down, as
// ImageMagick reads it. The block formats leave the rounding open; any
// other choice moves a channel by one at most.
std::uint32_t Mix(std::uint32_t c0, std::uint32_t c1, int w0, int w1) {
    const int total = w0 + w1;
    auto ch = [&](int s) { return ((((c0 >> s) & 255) * w0 + ((c1 >> s) & 255) * w1) / total) & 255; };
    return Argb(255, ch(16), ch(8), ch(0));
}

// The 16 colours of a BC1 colour block. Three-colour mode (first endpoint not
// above the second) gives index 3 transparent black, but only in DXT1 proper:
// DXT3 and DXT5 always use four colours.
void DecodeColourBlock(const std::uint8_t* b, bool allowThreeColour, std::uint32_t* texels) {
    const std::uint32_t e0 = Le16(b), e1 = Le16(b + 2);
    std::uint32_t palette[4] = {Expand565(e0), Expand565(e1), 0, 0};
    if (e0 > e1 || !allowThreeColour) {
        palette[2] = Mix(palette[0], palette[1], 2, 1);
        palette[3] = Mix(palette[0], palette[1], 1, 2);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1);
        palette[3] = 0;  // transparent black
    }
    const std::uint32_t indices = Le32(b + 4);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t index = (indices >> (2 * i)) & 3;
        texels[i] = palette[index];
    }
}

void ApplyExplicitAlpha(const std::uint8_t* b, std::uint32_t* texels) {
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t a4 = (b[i / 2] >> (4 * (i % 2))) & 15;
        texels[i] = (texels[i] & 0x00FFFFFF) | ((a4 * 17) << 24);
    }
}

void ApplyInterpolatedAlpha(const std::uint8_t* b, std::uint32_t* texels) {
    const std::uint32_t a0 = b[0], a1 = b[1];
    std::uint32_t table[8] = {a0, a1};
    if (a0 > a1) {
        for (std::uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (std::uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    std::uint64_t bitsOfIndices = 0;
    for (int i = 0; i < 6; ++i) bitsOfIndices |= std::uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t a = table[(bitsOfIndices >> (3 * i)) & 7];
        texels[i] = (texels[i] & 0x00FFFFFF) | (a << 24);
    }
}

enum class Compression { kDxt1, kDxt3, kDxt5 };

bool DecodeCompressed(Compression kind, const std::uint8_t* data, std::size_t size, KitImage* out,
                      KitImageFault* fault) {
    const std::uint64_t blocksWide = (std::uint64_t(out->width) + 3) / 4;
    const std::uint64_t blocksHigh = (std::uint64_t(out->height) + 3) / 4;
    const std::uint64_t blockBytes = kind == Compression::kDxt1 ? 8 : 16;
    if (size - kHeaderSize < blocksWide * blocksHigh * blockBytes) return Damaged(fault, "cut short");

    out->pixels.resize(std::size_t(out->width) * out->height);
    bool sawTransparent = false;
    const std::uint8_t* block = data + kHeaderSize;
    std::uint32_t texels[16];
    for (std::uint64_t by = 0; by < blocksHigh; ++by) {
        for (std::uint64_t bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            if (kind == Compression::kDxt1) {
                DecodeColourBlock(block, true, texels);
            } else {
                DecodeColourBlock(block + 8, false, texels);
                if (kind == Compression::kDxt3) ApplyExplicitAlpha(block, texels);
                else ApplyInterpolatedAlpha(block, texels);
            }
            // Blocks on the right and bottom edges may reach past the image;
            // the texels out there are not the image's and do not count.
            for (int ty = 0; ty < 4; ++ty) {
                const std::uint64_t y = by * 4 + ty;
                if (y >= std::uint64_t(out->height)) break;
                for (int tx = 0; tx < 4; ++tx) {
                    const std::uint64_t x = bx * 4 + tx;
                    if (x >= std::uint64_t(out->width)) break;
                    const std::uint32_t texel = texels[ty * 4 + tx];
                    out->pixels[y * out->width + x] = texel;
                    sawTransparent |= (texel >> 24) == 0;
                }
            }
        }
    }
    // A DXT1 image counts as having alpha only when a texel inside the image
    // is the transparent one; otherwise its black is black and is keyed out
    // as usual.
    out->hasAlpha = kind != Compression::kDxt1 || sawTransparent;
    return true;
}

// Four printable characters as they are, anything else as a number.
std::string FourCcText(std::uint32_t fourCc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourCc >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) return std::to_string(fourCc);
        text += c;
    }
    return "'" + text + "'";
}

}  // namespace

bool KitDecodeDds(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault) {
    if (data == nullptr || size < 4 || std::memcmp(data, "DDS ", 4) != 0) return Damaged(fault, "no DDS signature");
    if (size < kHeaderSize) return Damaged(fault, "cut short in its header");
    if (Le32(data + 4) != 124) return Damaged(fault, "header size " + std::to_string(Le32(data + 4)) + ", not 124");
    const long long height = Le32(data + 12);
    const long long width = Le32(data + 16);
    if (!KitCheckImageSize(width, height, fault)) return false;
    const std::uint8_t* pf = data + 76;
    if (Le32(pf) != 32) return Damaged(fault, "pixel format size " + std::to_string(Le32(pf)) + ", not 32");

    KitImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::uint32_t flags = Le32(pf + 4);
    if (flags & kPixelFormatPalettes) return Unsupported(fault, "palette indices");
    if (flags & kPixelFormatFourCc) {
        const std::uint32_t fourCc = Le32(pf + 8);
        bool decoded = false;
        if (fourCc == FourCc("DXT1")) decoded = DecodeCompressed(Compression::kDxt1, data, size, &image, fault);
        else if (fourCc == FourCc("DXT3")) decoded = DecodeCompressed(Compression::kDxt3, data, size, &image, fault);
        else if (fourCc == FourCc("DXT5")) decoded = DecodeCompressed(Compression::kDxt5, data, size, &image, fault);
        else if (fourCc == FourCc("DX10")) return Unsupported(fault, "DX10 header");
        else return Unsupported(fault, "compression " + FourCcText(fourCc));
        if (!decoded) return false;
    } else if (!DecodeUncompressed(pf, data, size, &image, fault)) {
        return false;
    }
    *out = std::move(image);
    return true;
}
