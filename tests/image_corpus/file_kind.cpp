#include "tests/image_corpus/file_kind.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Be16(const Bytes& b, std::size_t at) { return (b.at(at) << 8) | b.at(at + 1); }
std::uint32_t Be32(const Bytes& b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }
std::uint32_t Le16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }
bool At(const Bytes& b, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

std::string PngKind(const Bytes& b) {
    static const char* const kTypes[] = {"grey", "?", "rgb", "palette", "greyalpha", "?", "rgba"};
    const std::uint32_t depth = b.at(24), type = b.at(25), interlace = b.at(28);
    std::string kind = std::string("png-") + (type < 7 ? kTypes[type] : "?") + "-" + std::to_string(depth) + "bit";
    if (interlace) kind += "-interlaced";
    for (std::size_t at = 8; at + 8 <= b.size(); at += 12 + Be32(b, at)) {
        if (At(b, at + 4, "tRNS")) kind += "-trns";
    }
    return kind;
}

// The orientation in an APP1 EXIF body, read the plain way: the first image
// directory's tag 0x0112.
int ExifOrientation(const Bytes& b, std::size_t body) {
    const std::size_t tiff = body + 6;
    const bool big = At(b, tiff, "MM");
    auto u16 = [&](std::size_t at) { return big ? Be16(b, tiff + at) : Le16(b, tiff + at); };
    auto u32 = [&](std::size_t at) { return big ? Be32(b, tiff + at) : Le32(b, tiff + at); };
    const std::size_t directory = u32(4);
    for (std::uint32_t i = 0, n = u16(directory); i < n; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (u16(entry) == 0x0112) return static_cast<int>(u16(entry + 8));
    }
    return 0;
}

std::string JpegKind(const Bytes& b) {
    std::string frame, adobe, exif;
    for (std::size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF;) {
        const int marker = b[at + 1];
        const std::size_t length = Be16(b, at + 2);
        const std::size_t body = at + 4;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
            const char* process = marker == 0xC2 ? "progressive" : marker >= 0xC9 ? "arithmetic" : "baseline";
            const int sampling = b.at(body + 7);
            frame = std::string(process) + "-" + std::to_string(b.at(body + 5)) + "c-" +
                    std::to_string(sampling >> 4) + "x" + std::to_string(sampling & 15);
        }
        if (marker == 0xEE && At(b, body, "Adobe")) adobe = "-adobe" + std::to_string(b.at(body + 11));
        if (marker == 0xE1 && At(b, body, "Exif")) exif = "-exif" + std::to_string(ExifOrientation(b, body));
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return "jpeg-" + frame + adobe + exif;
}

std::string BmpKind(const Bytes& b) {
    static const char* const kCompressions[] = {"rgb", "rle8", "rle4", "bitfields", "jpeg", "png", "alphabitfields"};
    const std::uint32_t header = Le32(b, 14);
    const std::string version = header == 12 ? "os2" : header == 40 ? "v3" : header == 108 ? "v4"
                                : header == 124 ? "v5" : std::to_string(header);
    const std::uint32_t bits = header == 12 ? Le16(b, 24) : Le16(b, 28);
    const std::uint32_t compression = header == 12 ? 0 : Le32(b, 30);
    return "bmp-" + version + "-" + std::to_string(bits) + "bit-" +
           (compression < 7 ? kCompressions[compression] : std::to_string(compression));
}

std::string TgaKind(const Bytes& b) {
    const int type = b.at(2), depth = b.at(16), descriptor = b.at(17);
    const char* what = (type & 7) == 1 ? "mapped" : (type & 7) == 2 ? "truecolour" : (type & 7) == 3 ? "grey" : "?";
    std::string kind = std::string("tga-") + what + (type >= 9 ? "-rle" : "") + "-" + std::to_string(depth) + "bit";
    if (b.at(1) == 1) kind += "-map" + std::to_string(b.at(7));
    if (descriptor & 0x0F) kind += "-alpha" + std::to_string(descriptor & 0x0F);
    return kind + ((descriptor & 0x20) ? "-topleft" : "-bottomleft");
}

std::string DdsKind(const Bytes& b) {
    const std::uint32_t flags = Le32(b, 80);
    std::string format;
    if (flags & 0x4) {
        format.assign(b.begin() + 84, b.begin() + 88);
        for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
        format = std::string((flags & 0x1) ? "argb" : "rgb") + std::to_string(Le32(b, 88));
    }
    const std::uint32_t mipmaps = (Le32(b, 8) & 0x20000) ? Le32(b, 28) : 1;
    return "dds-" + format + "-mips" + std::to_string(mipmaps);
}

}  // namespace

std::string CorpusFileKind(const Bytes& file) {
    try {
        if (At(file, 0, "\x89PNG")) return PngKind(file);
        if (At(file, 0, "\xFF\xD8")) return JpegKind(file);
        if (At(file, 0, "BM")) return BmpKind(file);
        if (At(file, 0, "DDS ")) return DdsKind(file);
        return TgaKind(file);
    } catch (const std::out_of_range&) {
        return "cut short";
    }
}
