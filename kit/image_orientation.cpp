// Every read of the EXIF block is checked against its size: the block comes
// straight from the file and its offsets can point anywhere.
#include "kit/image_orientation.h"

#include <cstring>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

struct TiffReader {
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian;

    bool U16(std::size_t at, std::uint32_t* value) const {
        if (at > size || size - at < 2) return false;
        const std::uint8_t* p = data + at;
        *value = bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
        return true;
    }
    bool U32(std::size_t at, std::uint32_t* value) const {
        std::uint32_t first = 0, second = 0;
        if (!U16(at, &first) || !U16(at + 2, &second)) return false;
        *value = bigEndian ? (first << 16) | second : first | (second << 16);
        return true;
    }
};

}  // namespace

int KitExifOrientation(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (data == nullptr || size < sizeof kExif || std::memcmp(data, kExif, sizeof kExif) != 0) return 1;
    // Offsets inside the block count from the TIFF header after "Exif\0\0".
    TiffReader tiff{data + sizeof kExif, size - sizeof kExif, false};
    if (tiff.size < 8) return 1;
    if (std::memcmp(tiff.data, "MM", 2) == 0) tiff.bigEndian = true;
    else if (std::memcmp(tiff.data, "II", 2) != 0) return 1;
    std::uint32_t magic = 0, directory = 0, entries = 0;
    if (!tiff.U16(2, &magic) || magic != 42 || !tiff.U32(4, &directory) || !tiff.U16(directory, &entries)) return 1;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t{directory} + 2 + std::size_t{i} * 12;
        std::uint32_t tag = 0, type = 0, count = 0, value = 0;
        if (!tiff.U16(entry, &tag) || !tiff.U16(entry + 2, &type) || !tiff.U32(entry + 4, &count)) return 1;
        if (tag != kOrientationTag) continue;
        // One SHORT, held in the first two bytes of the value field.
        if (type != kTypeShort || count != 1 || !tiff.U16(entry + 8, &value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

KitPlacement KitOrientationPlacement(int orientation, int width, int height) {
    const std::ptrdiff_t w = width, h = height;
    switch (orientation) {
        case 2: return {w - 1, -1, w, false};
        case 3: return {w * h - 1, -1, -w, false};
        case 4: return {(h - 1) * w, 1, -w, false};
        case 5: return {0, h, 1, true};
        case 6: return {h - 1, h, -1, true};
        case 7: return {w * h - 1, -h, -1, true};
        case 8: return {(w - 1) * h, -h, 1, true};
        default: return {0, 1, w, false};
    }
}
