// Writes the few corpus variants ImageMagick cannot: a JPEG carrying an EXIF
// orientation tag, and CMYK JPEGs as Photoshop writes them (inverted inks
// under an Adobe marker) and as a plain writer does (no marker). The
// pictures themselves come from ImageMagick; ImageMagick decodes every
// result as the reference.
//   corpus_tool exif IN.jpg OUT.jpg ORIENTATION II|MM
//   corpus_tool cmyk IN.cmyk WIDTH HEIGHT OUT.jpg adobe|plain
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

bool ReadAll(const char* path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool WriteAll(const char* path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An APP1 segment holding a TIFF header and one image directory with two
// entries, the orientation after another tag, as cameras write it.
Bytes ExifSegment(int orientation, bool bigEndian) {
    Bytes tiff;
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) u16(v >> 16), u16(v & 0xFFFF);
        else u16(v & 0xFFFF), u16(v >> 16);
    };
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                      : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(42);
    u32(8);                                           // the directory follows the header
    u16(2);                                           // two entries
    u16(0x011A), u16(5), u32(1), u32(8 + 2 + 24 + 4);  // XResolution, a RATIONAL after the directory
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    u32(0);                                           // no next directory
    u32(72), u32(1);
    Bytes segment = {0xFF, 0xE1};
    const std::size_t length = 2 + 6 + tiff.size();
    segment.push_back(std::uint8_t(length >> 8));
    segment.push_back(std::uint8_t(length));
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// After SOI and, when there is one, the JFIF APP0 segment.
int InsertExif(const char* in, const char* out, int orientation, bool bigEndian) {
    Bytes jpeg;
    if (!ReadAll(in, &jpeg) || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
    std::size_t at = 2;
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg.size() > 6) at += 2 + ((jpeg[4] << 8) | jpeg[5]);
    const Bytes exif = ExifSegment(orientation, bigEndian);
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), exif.begin(), exif.end());
    return WriteAll(out, jpeg) ? 0 : 1;
}

// in holds plain inks, C M Y K a byte each, 0 for none.
int WriteCmyk(const char* in, int width, int height, const char* out, bool adobe) {
    Bytes inks;
    if (!ReadAll(in, &inks) || inks.size() != std::size_t(width) * height * 4) return 1;
    if (adobe) {
        for (std::uint8_t& v : inks) v = std::uint8_t(255 - v);
    }
    FILE* file = std::fopen(out, "wb");
    if (file == nullptr) return 1;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 4;
    jpeg.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 92, TRUE);
    jpeg_set_colorspace(&jpeg, JCS_CMYK);  // stored as inks, no YCCK transform
    jpeg.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = inks.data() + std::size_t(jpeg.next_scanline) * width * 4;
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "exif" && argc == 6) {
        const std::string order = argv[5];
        return InsertExif(argv[2], argv[3], std::atoi(argv[4]), order == "MM");
    }
    if (verb == "cmyk" && argc == 7) {
        return WriteCmyk(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::strcmp(argv[6], "adobe") == 0);
    }
    std::fprintf(stderr, "usage: corpus_tool exif IN.jpg OUT.jpg ORIENTATION II|MM\n"
                         "       corpus_tool cmyk IN.cmyk WIDTH HEIGHT OUT.jpg adobe|plain\n");
    return 2;
}
