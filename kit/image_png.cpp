// libpng reports errors by longjmp, so nothing with a destructor may live in
// the frame that calls setjmp: the image's pixels and the row pointers are
// owned by the caller's frame, which the jump never crosses.
#include "kit/image_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/image_header.h"

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// A read past the end is an error, never a short buffer: libpng cannot tell
// a short read from a full one, and left to itself it goes on reading stale
// bytes as if they were the next chunk.
void ReadFromMemory(png_structp png, png_bytep into, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->size - source->at < length) png_error(png, "file cut short");
    std::memcpy(into, source->data + source->at, length);
    source->at += length;
}

// libpng's message for the error that ends the decode, kept for the fault.
struct ErrorText {
    char text[160];
};

[[noreturn]] void Fail(png_structp png, png_const_charp message) {
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (error != nullptr) std::snprintf(error->text, sizeof error->text, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings are about files that still decode (an unknown sRGB profile, say);
// they are not printed.
void IgnoreWarning(png_structp, png_const_charp) {}

// 16-bit B, G, R, A samples (big-endian, as libpng hands them over)
// narrowed to 8 bits in the row's own bytes as ImageMagick narrows them: a
// colour to v / 257 rounded down, alpha rounded up (it keeps opacity, 65535
// less alpha, and rounds that down). libpng's own narrowing keeps the high
// byte or rounds to nearest; either differs from it by one in about half the
// pixels.
void NarrowSixteenBits(png_structp, png_row_infop row, png_bytep data) {
    if (row->bit_depth != 16 || row->channels != 4) return;
    const std::size_t samples = std::size_t{row->width} * 4;
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned v = (data[2 * i] << 8) | data[2 * i + 1];
        data[i] = static_cast<png_byte>(i % 4 == 3 ? (v + 256) / 257 : v / 257);
    }
}

// Everything the decode touches after setjmp; returns false on any error.
// Kept apart from the caller so no local here needs destroying on a jump.
bool Decode(png_structp png, png_infop info, Source* source, KitImage* image,
            std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, source, ReadFromMemory);
    // A bad CRC in any chunk, the optional ones too, fails the file.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, static_cast<png_uint_32>(kKitMaxImageSide),
                        static_cast<png_uint_32>(kKitMaxImageSide));
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!KitImageSizeAcceptable(width, height)) png_error(png, "size over the limit");
    const int colourType = png_get_color_type(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // Whatever the file holds comes out as 8-bit B, G, R, A bytes, which on
    // this little-endian machine is one 0xAARRGGBB word per pixel.
    png_set_expand(png);  // palette, grey below 8 bits and tRNS to 8-bit RGB(A)
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);  // libpng takes the low byte at 8 bits
    // Last of all, 16-bit rows come down to 8 bits; libpng sizes the rows
    // from the depth given here.
    png_set_read_user_transform_fn(png, NarrowSixteenBits);
    png_set_user_transform_info(png, nullptr, 8, 4);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row layout");

    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
    image->pixels.resize(std::size_t{width} * height);
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        (*rows)[y] = reinterpret_cast<png_bytep>(image->pixels.data() + std::size_t{y} * width);
    }
    png_read_image(png, rows->data());
    // Reads on to IEND, so the CRC after the image data and the chunks that
    // follow it are checked too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool KitDecodePng(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault) {
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return KitFail(fault, KitImageFailure::kDamaged, "damaged PNG: no PNG signature");
    }
    ErrorText error{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, Fail, IgnoreWarning);
    if (png == nullptr) return KitFail(fault, KitImageFailure::kDamaged, "damaged PNG: libpng did not start");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return KitFail(fault, KitImageFailure::kDamaged, "damaged PNG: libpng did not start");
    }
    Source source{data, size, 0};
    KitImage image;
    std::vector<png_bytep> rows;
    const bool ok = Decode(png, info, &source, &image, &rows);
    const long long width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        // The size was checked from the header before libpng started; a
        // header it reads differently can still come here over the limit.
        if (width > 0 && height > 0 && !KitCheckImageSize(width, height, fault)) return false;
        return KitFail(fault, KitImageFailure::kDamaged, std::string("damaged PNG: ") + error.text);
    }
    *out = std::move(image);
    return true;
}
