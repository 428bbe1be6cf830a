// Every read is checked against the file's size before it is made; the
// size checks are done in 64 bits so a huge claimed size cannot wrap.
#include "kit/image_dds.h"

#include <bit>
#include <cstring>
#include <utility>

#include "kit/image_header.h"

namespace {

constexpr std::size_t kHeaderSize = 4 + 124;  // magic + DDS_HEADER
constexpr std::uint32_t kPixelFormatAlphaPixels = 0x1;
constexpr std::uint32_t kPixelFormatFourCc = 0x4;
constexpr std::uint32_t kPixelFormatRgb = 0x40;
constexpr std::uint32_t kPixelFormatLuminance = 0x20000;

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

// One channel of an uncompressed pixel, scaled to 0-255: a 5-bit 31 and a
// 4-bit 15 both become 255. A mask with gaps in it (0x00F0F000, say) is read
// as its set bits packed together, so the value never exceeds what its bits
// can hold and never spills into another channel.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = std::countr_zero(mask);
        const int bits = std::popcount(mask);
        contiguous_ = std::countr_one(mask >> shift_) == bits;
        max_ = (std::uint64_t{1} << bits) - 1;
    }
    std::uint32_t mask() const { return mask_; }
    std::uint32_t Read(std::uint32_t pixel, std::uint32_t absent) const {
        if (mask_ == 0) return absent;
        const std::uint64_t v = contiguous_ ? (pixel & mask_) >> shift_ : Gather(pixel);
        if (max_ == 255) return static_cast<std::uint32_t>(v);  // 8 bits already
        return static_cast<std::uint32_t>((v * 255 + max_ / 2) / max_);
    }

private:
    std::uint64_t Gather(std::uint32_t pixel) const {
        std::uint64_t v = 0;
        int at = 0;
        for (std::uint32_t m = mask_; m != 0; m &= m - 1, ++at) {
            v |= std::uint64_t((pixel >> std::countr_zero(m)) & 1) << at;
        }
        return v;
    }

    std::uint32_t mask_ = 0;
    int shift_ = 0;
    bool contiguous_ = true;
    std::uint64_t max_ = 0;
};

// RGB with 8 to 32 bits a pixel (R5G6B5, A1R5G5B5, A4R4G4B4, R8G8B8,
// A8R8G8B8 and any other masks), and luminance (L8, A8L8, L16), whose one
// channel is in the red mask and gives grey.
bool DecodeUncompressed(const std::uint8_t* pf, const std::uint8_t* data, std::size_t size,
                        KitImage* out) {
    const std::uint32_t flags = Le32(pf + 4);
    const std::uint32_t bits = Le32(pf + 12);
    const bool luminance = (flags & kPixelFormatLuminance) != 0;
    if ((flags & kPixelFormatRgb) == 0 && !luminance) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const Channel red(Le32(pf + 16));
    const Channel green(luminance ? 0 : Le32(pf + 20));
    const Channel blue(luminance ? 0 : Le32(pf + 24));
    const Channel alpha((flags & kPixelFormatAlphaPixels) ? Le32(pf + 28) : 0);
    const std::uint32_t allMasks = red.mask() | green.mask() | blue.mask() | alpha.mask();
    if (red.mask() == 0 && green.mask() == 0 && blue.mask() == 0) return false;
    if (bits < 32 && (allMasks >> bits) != 0) return false;  // a mask beyond the pixel's bytes

    const std::uint64_t bytesPerPixel = bits / 8;
    const std::uint64_t need = std::uint64_t(out->width) * out->height * bytesPerPixel;
    if (size - kHeaderSize < need) return false;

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

std::uint32_t Mix(std::uint32_t c0, std::uint32_t c1, int w0, int w1) {
    const int total = w0 + w1;
    auto ch = [&](int s) {
        return ((((c0 >> s) & 255) * w0 + ((c1 >> s) & 255) * w1 + total / 2) / total) & 255;
    };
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
        for (std::uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (std::uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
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

bool DecodeCompressed(Compression kind, const std::uint8_t* data, std::size_t size, KitImage* out) {
    const std::uint64_t blocksWide = (std::uint64_t(out->width) + 3) / 4;
    const std::uint64_t blocksHigh = (std::uint64_t(out->height) + 3) / 4;
    const std::uint64_t blockBytes = kind == Compression::kDxt1 ? 8 : 16;
    if (size - kHeaderSize < blocksWide * blocksHigh * blockBytes) return false;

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

}  // namespace

bool KitDecodeDds(const std::uint8_t* data, std::size_t size, KitImage* out) {
    if (data == nullptr || size < kHeaderSize || std::memcmp(data, "DDS ", 4) != 0) return false;
    if (Le32(data + 4) != 124) return false;
    const long long height = Le32(data + 12);
    const long long width = Le32(data + 16);
    if (!KitImageSizeAcceptable(width, height)) return false;
    const std::uint8_t* pf = data + 76;
    if (Le32(pf) != 32) return false;

    KitImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::uint32_t flags = Le32(pf + 4);
    bool decoded = false;
    if (flags & kPixelFormatFourCc) {
        const std::uint32_t fourCc = Le32(pf + 8);
        if (fourCc == FourCc("DXT1")) decoded = DecodeCompressed(Compression::kDxt1, data, size, &image);
        else if (fourCc == FourCc("DXT3")) decoded = DecodeCompressed(Compression::kDxt3, data, size, &image);
        else if (fourCc == FourCc("DXT5")) decoded = DecodeCompressed(Compression::kDxt5, data, size, &image);
    } else {
        decoded = DecodeUncompressed(pf, data, size, &image);
    }
    if (!decoded) return false;
    *out = std::move(image);
    return true;
}
