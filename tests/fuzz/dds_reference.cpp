#include "tests/fuzz/dds_reference.h"

#include <cstring>

#include "kit/image_header.h"

namespace fuzz {
namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] + 256u * p[1]; }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) + 65536u * U16(p + 2); }

std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a * 0x1000000u + r * 0x10000u + g * 0x100u + b;
}

// round(value * 255 / max), halves rounded up.
std::uint32_t Scale(std::uint64_t value, std::uint64_t max) {
    return static_cast<std::uint32_t>((value * 510 + max) / (2 * max));
}

std::uint32_t Gathered(std::uint32_t pixel, std::uint32_t mask) {
    std::uint64_t value = 0, max = 0, bit = 1;
    for (int i = 0; i < 32; ++i) {
        if ((mask >> i) & 1) {
            if ((pixel >> i) & 1) value += bit;
            max += bit;
            bit *= 2;
        }
    }
    return Scale(value, max);
}

std::uint32_t Spanned(std::uint32_t pixel, std::uint32_t mask) {
    int low = 0;
    while (((mask >> low) & 1) == 0) ++low;
    return Scale((pixel & mask) >> low, mask >> low);
}

// 5-6-5 colour to 8 bits a channel by repeating the top bits into the low ones.
void Colour565(std::uint32_t c, std::uint32_t rgb[3]) {
    const std::uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = r * 8 + r / 4;
    rgb[1] = g * 4 + g / 16;
    rgb[2] = b * 8 + b / 4;
}

enum class Kind { kDxt1, kDxt3, kDxt5 };

// The texel at (x, y) of a block-compressed image. Sets *transparent when it
// is DXT1's transparent black.
std::uint32_t BlockTexel(Kind kind, const std::uint8_t* block, int tx, int ty, bool* transparent) {
    const int t = ty * 4 + tx;
    const std::uint8_t* colour = kind == Kind::kDxt1 ? block : block + 8;
    const std::uint32_t c0 = U16(colour), c1 = U16(colour + 2);
    const std::uint32_t index = (U32(colour + 4) >> (2 * t)) & 3;
    const bool threeColours = kind == Kind::kDxt1 && c0 <= c1;
    std::uint32_t e0[3], e1[3], rgb[3];
    Colour565(c0, e0);
    Colour565(c1, e1);
    *transparent = false;
    for (int ch = 0; ch < 3; ++ch) {
        switch (index) {
            case 0: rgb[ch] = e0[ch]; break;
            case 1: rgb[ch] = e1[ch]; break;
            // Thirds and halves rounded down, as ImageMagick reads them.
            case 2: rgb[ch] = threeColours ? (e0[ch] + e1[ch]) / 2 : (2 * e0[ch] + e1[ch]) / 3; break;
            default: rgb[ch] = threeColours ? 0 : (e0[ch] + 2 * e1[ch]) / 3; break;
        }
    }
    std::uint32_t alpha = 255;
    if (kind == Kind::kDxt1 && threeColours && index == 3) {
        alpha = 0;
        *transparent = true;
    } else if (kind == Kind::kDxt3) {
        const std::uint32_t nibble = t % 2 == 0 ? block[t / 2] & 15 : block[t / 2] >> 4;
        alpha = nibble * 17;
    } else if (kind == Kind::kDxt5) {
        const std::uint32_t a0 = block[0], a1 = block[1];
        std::uint64_t codes = 0;
        for (int i = 7; i >= 2; --i) codes = codes * 256 + block[i];
        const std::uint32_t code = (codes >> (3 * t)) & 7;
        if (code == 0) alpha = a0;
        else if (code == 1) alpha = a1;
        else if (a0 > a1) alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;  // six steps between, rounded down
        else if (code == 6) alpha = 0;
        else if (code == 7) alpha = 255;
        else alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;  // four steps between, rounded down
    }
    return Pack(alpha, rgb[0], rgb[1], rgb[2]);
}

bool DecodeBlocks(Kind kind, const std::uint8_t* data, std::size_t size, RefDdsImage* out) {
    const std::uint64_t blocksWide = (out->width + 3) / 4, blocksHigh = (out->height + 3) / 4;
    const std::uint64_t blockBytes = kind == Kind::kDxt1 ? 8 : 16;
    if (size - 128 < blocksWide * blocksHigh * blockBytes) return false;
    out->hasAlpha = kind != Kind::kDxt1;
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            const std::uint8_t* block = data + 128 + ((y / 4) * blocksWide + (x / 4)) * blockBytes;
            bool transparent = false;
            out->pixels.push_back(BlockTexel(kind, block, x % 4, y % 4, &transparent));
            if (transparent) out->hasAlpha = true;  // only texels inside the image count
        }
    }
    out->pixelsGapsAsSpan = out->pixels;
    return true;
}

bool DecodeMasked(const std::uint8_t* data, std::size_t size, RefDdsImage* out) {
    const std::uint8_t* format = data + 76;
    const std::uint32_t flags = U32(format + 4), bits = U32(format + 12);
    // Luminance keeps its one channel in the red mask and gives grey.
    const bool luminance = (flags & 0x20000) != 0;
    if ((flags & 0x40) == 0 && !luminance) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const std::uint32_t masks[4] = {U32(format + 16), luminance ? 0 : U32(format + 20),
                                    luminance ? 0 : U32(format + 24), (flags & 0x1) ? U32(format + 28) : 0};
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) return false;  // no colour at all
    if (bits < 32) {
        for (std::uint32_t m : masks) if ((m >> bits) != 0) return false;  // beyond the pixel's bytes
    }
    const std::uint64_t bytes = bits / 8;
    if (size - 128 < std::uint64_t(out->width) * out->height * bytes) return false;
    out->hasAlpha = masks[3] != 0;
    for (std::uint64_t i = 0; i < std::uint64_t(out->width) * out->height; ++i) {
        const std::uint8_t* p = data + 128 + i * bytes;
        std::uint32_t pixel = 0;
        for (std::uint64_t b = 0; b < bytes; ++b) pixel += std::uint32_t(p[b]) << (8 * b);
        std::uint32_t gathered[4], spanned[4];
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t absent = c == 3 ? 255 : 0;  // no alpha mask: opaque
            gathered[c] = masks[c] ? Gathered(pixel, masks[c]) : absent;
            spanned[c] = masks[c] ? Spanned(pixel, masks[c]) : absent;
        }
        if (luminance) {
            gathered[1] = gathered[2] = gathered[0];
            spanned[1] = spanned[2] = spanned[0];
        }
        out->pixels.push_back(Pack(gathered[3], gathered[0], gathered[1], gathered[2]));
        out->pixelsGapsAsSpan.push_back(Pack(spanned[3], spanned[0], spanned[1], spanned[2]));
    }
    return true;
}

}  // namespace

bool RefDecodeDds(const std::uint8_t* data, std::size_t size, RefDdsImage* out) {
    *out = RefDdsImage();
    if (size < 128 || std::memcmp(data, "DDS ", 4) != 0 || U32(data + 4) != 124 || U32(data + 76) != 32) {
        return false;
    }
    const long long height = U32(data + 12), width = U32(data + 16);
    if (!KitImageSizeAcceptable(width, height)) return false;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    // Any palette flag (indices of 1, 2, 4 or 8 bits, or into an 8-bit
    // palette): the pixels are indices, never colours.
    if (U32(data + 80) & (0x8 | 0x10 | 0x20 | 0x800 | 0x1000)) return false;
    if (U32(data + 80) & 0x4) {
        const std::uint8_t* fourCc = data + 84;
        if (std::memcmp(fourCc, "DXT1", 4) == 0) return DecodeBlocks(Kind::kDxt1, data, size, out);
        if (std::memcmp(fourCc, "DXT3", 4) == 0) return DecodeBlocks(Kind::kDxt3, data, size, out);
        if (std::memcmp(fourCc, "DXT5", 4) == 0) return DecodeBlocks(Kind::kDxt5, data, size, out);
        return false;
    }
    return DecodeMasked(data, size, out);
}

}  // namespace fuzz
