#include "tests/fuzz/tga_reference.h"

#include "kit/image_header.h"

namespace fuzz {
namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] + 256u * p[1]; }

// One stored pixel of `bytes` bytes as 0xAARRGGBB.
std::uint32_t Pixel(const std::uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return 0xFF000000u + p[0] * 0x10101u;  // grey
        case 2: {  // 1-5-5-5, the top bit not used
            const std::uint32_t v = U16(p), r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // 0..31 scaled onto 0..255, rounded down, as the system decoder does.
            auto widen = [](std::uint32_t c) { return c * 255 / 31; };
            return 0xFF000000u + widen(r) * 0x10000u + widen(g) * 0x100u + widen(b);
        }
        case 3: return 0xFF000000u + p[2] * 0x10000u + p[1] * 0x100u + p[0];
        default: return p[3] * 0x1000000u + p[2] * 0x10000u + p[1] * 0x100u + p[0];
    }
}

}  // namespace

RefTgaVerdict RefDecodeTga(const std::uint8_t* data, std::size_t size, RefTgaImage* out) {
    *out = RefTgaImage();
    if (size < 18) return RefTgaVerdict::kNotTga;
    const int idLength = data[0], mapType = data[1], type = data[2];
    const std::uint32_t mapLength = U16(data + 5), mapBits = data[7];
    const std::uint32_t width = U16(data + 12), height = U16(data + 14);
    const int depth = data[16], descriptor = data[17];
    const bool typeKnown = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool depthKnown = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (mapType > 1 || !typeKnown || !depthKnown || width == 0 || height == 0) return RefTgaVerdict::kNotTga;
    if (type == 1 || type == 9) return mapType == 1 ? RefTgaVerdict::kOutOfScope : RefTgaVerdict::kNotTga;

    const bool grey = type == 3 || type == 11, runLengths = type >= 9;
    if ((grey && depth != 8) || (!grey && depth == 8)) return RefTgaVerdict::kRefused;
    if ((descriptor & 0xC0) != 0 || (descriptor & 0x10) != 0) return RefTgaVerdict::kRefused;
    if (!KitImageSizeAcceptable(width, height)) return RefTgaVerdict::kRefused;

    const int bytes = (depth + 7) / 8;
    std::size_t at = 18 + idLength + (mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0);
    // The pixels in file order, which is bottom row first unless bit 5 says otherwise.
    std::vector<std::uint32_t> stored;
    const std::size_t count = std::size_t(width) * height;
    while (stored.size() < count) {
        if (!runLengths) {
            if (size < at + bytes) return RefTgaVerdict::kRefused;
            stored.push_back(Pixel(data + at, bytes));
            at += bytes;
            continue;
        }
        if (at >= size) return RefTgaVerdict::kRefused;
        const int packet = data[at++];
        const int n = (packet & 0x7F) + 1;
        // A packet cut short is a file cut short, even where the image needs
        // fewer of its pixels than it claims.
        const std::size_t packetBytes = (packet & 0x80) ? bytes : std::size_t(n) * bytes;
        if (size - at < packetBytes) return RefTgaVerdict::kRefused;
        for (int i = 0; i < n && stored.size() < count; ++i) {
            stored.push_back(Pixel(data + at + ((packet & 0x80) ? 0 : std::size_t(i) * bytes), bytes));
        }
        at += packetBytes;
    }

    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    // Alpha is what the descriptor declares, and only a 32-bit pixel has room
    // for it; without alpha the fourth byte means nothing and every pixel is
    // opaque.
    out->hasAlpha = depth == 32 && (descriptor & 0x0F) != 0;
    const bool topDown = (descriptor & 0x20) != 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t row = topDown ? y : height - 1 - y;
        out->pixels.insert(out->pixels.end(), stored.begin() + std::size_t(row) * width,
                           stored.begin() + std::size_t(row + 1) * width);
    }
    if (!out->hasAlpha) {
        for (std::uint32_t& p : out->pixels) p |= 0xFF000000u;
    }
    return RefTgaVerdict::kDecoded;
}

}  // namespace fuzz
