// Every read here is checked against the buffer's size: these bytes come
// straight from a file that may be cut short or damaged.
#include "kit/image_header.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// SDL_image's own probes, so that what we call PNG, JPEG or BMP is what its
// decoders will take.
bool Probe(int (*isFormat)(SDL_RWops*), const std::uint8_t* data, std::size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) return false;
    const bool match = isFormat(rw) != 0;
    SDL_RWclose(rw);
    return match;
}

constexpr std::size_t kTgaHeaderSize = 18;

bool LooksLikeTga(const std::uint8_t* d, std::size_t size) {
    if (size < kTgaHeaderSize) return false;
    const int colourMapType = d[1];
    const int imageType = d[2];
    const int depth = d[16];
    if (colourMapType > 1) return false;
    const bool typeKnown = imageType == 1 || imageType == 2 || imageType == 3 ||
                           imageType == 9 || imageType == 10 || imageType == 11;
    if (!typeKnown) return false;
    if ((imageType == 1 || imageType == 9) && colourMapType != 1) return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    return Le16(d + 12) != 0 && Le16(d + 14) != 0;
}

bool PngSize(const std::uint8_t* d, std::size_t size, long long* w, long long* h) {
    // The signature, then IHDR must be the first chunk.
    if (size < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
    *w = Be32(d + 16);
    *h = Be32(d + 20);
    return true;
}

bool BmpSize(const std::uint8_t* d, std::size_t size, long long* w, long long* h) {
    if (size < 18) return false;
    const std::uint32_t infoSize = Le32(d + 14);
    if (infoSize == 12) {  // the old OS/2 header: 16-bit sizes
        if (size < 22) return false;
        *w = Le16(d + 18);
        *h = Le16(d + 20);
        return true;
    }
    if (size < 26) return false;
    *w = static_cast<std::int32_t>(Le32(d + 18));
    // A negative height only says the rows run top-down.
    const long long rows = static_cast<std::int32_t>(Le32(d + 22));
    *h = rows < 0 ? -rows : rows;
    return true;
}

bool IsJpegFrameMarker(int m) {
    // SOF0..SOF15 less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the marker segments from SOI. Stops at the first frame header
// (SOF) with its size, or at the start of scan data (SOS) with its offset.
struct JpegWalk {
    long long width = 0, height = 0;
    std::size_t scanAt = 0;  // 0 until the walk reaches SOS
};

bool WalkJpeg(const std::uint8_t* d, std::size_t size, bool toScan, JpegWalk* walk) {
    std::size_t at = 2;  // past SOI
    while (at < size) {
        if (d[at] != 0xFF) return false;
        while (at < size && d[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const int marker = d[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9) return false;  // the end before any image data
        if (size - at < 2) return false;
        const std::size_t length = Be16(d + at);
        if (length < 2 || size - at < length) return false;
        if (marker == 0xDA) {
            walk->scanAt = at + length;
            return toScan;
        }
        if (!toScan && IsJpegFrameMarker(marker)) {
            if (length < 7) return false;
            walk->height = Be16(d + at + 3);
            walk->width = Be16(d + at + 5);
            return true;
        }
        at += length;
    }
    return false;
}

bool JpegSize(const std::uint8_t* d, std::size_t size, long long* w, long long* h) {
    JpegWalk walk;
    if (!WalkJpeg(d, size, false, &walk)) return false;
    *w = walk.width;
    *h = walk.height;
    return true;
}

bool DdsSize(const std::uint8_t* d, std::size_t size, long long* w, long long* h) {
    if (size < 20) return false;
    *h = Le32(d + 12);
    *w = Le32(d + 16);
    return true;
}

bool TgaSize(const std::uint8_t* d, std::size_t size, long long* w, long long* h) {
    if (size < kTgaHeaderSize) return false;
    *w = Le16(d + 12);
    *h = Le16(d + 14);
    return true;
}

// A 32-bit BMP without masks: whether any pixel's fourth byte is set.
bool BmpFourthByteUsed(const std::uint8_t* d, std::size_t size) {
    if (size < 26) return false;
    const std::uint64_t width = Le32(d + 18);
    const std::int64_t rows = static_cast<std::int32_t>(Le32(d + 22));
    const std::uint64_t pixels = width * static_cast<std::uint64_t>(rows < 0 ? -rows : rows);
    const std::size_t start = Le32(d + 10);
    if (start >= size) return false;
    // pixels is below 2^63; capped by the file's size before it is multiplied.
    const std::uint64_t bytes = std::min<std::uint64_t>(pixels, size) * 4;
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, start + bytes));
    for (std::size_t at = start + 3; at < end; at += 4) {
        if (d[at] != 0) return true;
    }
    return false;
}

}  // namespace

KitImageFormat KitDetectImageFormat(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0 || size > 0x7FFFFFFF) return KitImageFormat::kUnknown;
    if (Probe(IMG_isPNG, data, size)) return KitImageFormat::kPng;
    if (Probe(IMG_isJPG, data, size)) return KitImageFormat::kJpeg;
    if (Probe(IMG_isBMP, data, size)) return KitImageFormat::kBmp;
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return KitImageFormat::kDds;
    if (LooksLikeTga(data, size)) return KitImageFormat::kTga;
    return KitImageFormat::kUnknown;
}

bool KitReadClaimedSize(KitImageFormat format, const std::uint8_t* data, std::size_t size,
                        long long* width, long long* height) {
    bool read = false;
    switch (format) {
        case KitImageFormat::kPng: read = PngSize(data, size, width, height); break;
        case KitImageFormat::kJpeg: read = JpegSize(data, size, width, height); break;
        case KitImageFormat::kBmp: read = BmpSize(data, size, width, height); break;
        case KitImageFormat::kDds: read = DdsSize(data, size, width, height); break;
        case KitImageFormat::kTga: read = TgaSize(data, size, width, height); break;
        case KitImageFormat::kUnknown: break;
    }
    return read && *width > 0 && *height > 0;
}

bool KitTgaHoldsAllPixels(const std::uint8_t* d, std::size_t size, long long width, long long height) {
    if (size < kTgaHeaderSize) return false;
    const std::size_t mapEntries = d[1] ? Le16(d + 5) : 0;
    const std::size_t dataStart = kTgaHeaderSize + d[0] + mapEntries * ((d[7] + 7) / 8);
    const std::size_t pixelBytes = (d[16] + 7) / 8;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    if (size < dataStart) return false;
    std::size_t left = size - dataStart;
    if (d[2] < 9) return left / pixelBytes >= pixels;

    // Run-length coded: walk the packets. Each is a count byte, then either
    // one pixel repeated or that many pixels as they are.
    const std::uint8_t* at = d + dataStart;
    for (unsigned long long done = 0; done < pixels;) {
        if (left < 1) return false;
        const std::size_t count = (*at & 0x7F) + 1;
        const std::size_t bytes = (*at & 0x80) ? pixelBytes : count * pixelBytes;
        ++at, --left;
        if (left < bytes) return false;
        at += bytes, left -= bytes;
        done += count;
    }
    return true;
}

bool KitJpegHasEnd(const std::uint8_t* d, std::size_t size) {
    JpegWalk walk;
    if (size < 2 || !WalkJpeg(d, size, true, &walk)) return false;
    // Inside scan data a 0xFF byte is followed by 0x00 or a restart marker,
    // so FF D9 there can only be the end of the image.
    for (std::size_t i = walk.scanAt; i + 1 < size; ++i) {
        if (d[i] == 0xFF && d[i + 1] == 0xD9) return true;
    }
    return false;
}

bool KitBmpDeclaresAlpha(const std::uint8_t* d, std::size_t size) {
    if (size < 34) return false;
    const std::uint32_t infoSize = Le32(d + 14);
    const std::uint32_t bits = Le16(d + 28);
    const std::uint32_t compression = Le32(d + 30);
    constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (infoSize < 40 || (bits != 16 && bits != 32)) return false;
    if (bits == 32 && compression == kRgb) return BmpFourthByteUsed(d, size);
    // The masks follow the 40-byte header's fields at offset 54: red, green,
    // blue, then alpha, which is there in headers of 56 bytes and more, or
    // after the 40-byte one when the compression names four masks.
    if (compression != kBitFields && compression != kAlphaBitFields) return false;
    if (infoSize < 56 && compression != kAlphaBitFields) return false;
    return size >= 70 && Le32(d + 66) != 0;
}

bool KitTgaDeclaresAlpha(const std::uint8_t* d, std::size_t size) {
    return size >= kTgaHeaderSize && (d[17] & 0x0F) != 0;
}

bool KitImageSizeAcceptable(long long width, long long height) {
    return width > 0 && height > 0 && width <= kKitMaxImageSide && height <= kKitMaxImageSide &&
           width * height <= kKitMaxImagePixels;
}

bool KitCheckImageSize(long long width, long long height, KitImageFault* fault) {
    if (KitImageSizeAcceptable(width, height)) return true;
    const std::string size = " (" + std::to_string(width) + " by " + std::to_string(height) + ")";
    if (width <= 0 || height <= 0) return KitFail(fault, KitImageFailure::kDamaged, "no pixels" + size);
    if (width > kKitMaxImageSide || height > kKitMaxImageSide) {
        return KitFail(fault, KitImageFailure::kTooLarge,
                       "larger than " + std::to_string(kKitMaxImageSide) + " pixels a side" + size);
    }
    return KitFail(fault, KitImageFailure::kTooLarge, "more than 4 Mi pixels" + size);
}

const char* KitImageFormatName(KitImageFormat format) {
    switch (format) {
        case KitImageFormat::kPng: return "PNG";
        case KitImageFormat::kJpeg: return "JPEG";
        case KitImageFormat::kBmp: return "BMP";
        case KitImageFormat::kDds: return "DDS";
        case KitImageFormat::kTga: return "TGA";
        case KitImageFormat::kUnknown: break;
    }
    return "";
}

std::string KitOtherImageFormatName(const std::uint8_t* d, std::size_t size) {
    struct Signature {
        std::size_t at;
        const char* bytes;
        std::size_t length;
        const char* name;
    };
    static const Signature kSignatures[] = {
        {0, "GIF8", 4, "GIF"},          {8, "WEBP", 4, "WebP"},     {0, "II*\0", 4, "TIFF"},
        {0, "MM\0*", 4, "TIFF"},       {0, "8BPS", 4, "Photoshop"}, {0, "qoif", 4, "QOI"},
        {4, "ftypavif", 8, "AVIF"},     {4, "ftypheic", 8, "HEIF"},  {0, "\0\0\1\0", 4, "ICO"},
        {0, "\xFF\x0A", 2, "JPEG XL"}, {0, "%PDF", 4, "PDF"},
    };
    for (const Signature& s : kSignatures) {
        if (size >= s.at + s.length && std::memcmp(d + s.at, s.bytes, s.length) == 0) return s.name;
    }
    return {};
}
