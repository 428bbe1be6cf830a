// libjpeg reports errors through a callback that must not return, so it
// longjmps back; nothing with a destructor may live in the frame that calls
// setjmp, and the image is owned by the caller's frame.
#include "kit/image_jpeg.h"

#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <csetjmp>
#include <utility>

#include "kit/image_header.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Level -1 is a warning: corrupt or missing data that libjpeg would paper
// over. Higher levels are trace messages, which say nothing is wrong.
void Message(j_common_ptr info, int level) {
    if (level < 0) Fail(info);
}

// libjpeg's own working memory (a progressive file keeps every coefficient
// of the image) is held within this, so it stays a small multiple of the
// decoded image.
constexpr long kMaxDecoderMemory = 48l << 20;

bool Decode(jpeg_decompress_struct* jpeg, ErrorManager* errors, const std::uint8_t* data, std::size_t size,
            KitImage* image) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(jpeg);
    jpeg->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(jpeg, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK) return false;
    if (!KitImageSizeAcceptable(jpeg->image_width, jpeg->image_height)) return false;

    // B, G, R and an opaque A byte per pixel: one 0xAARRGGBB word on this
    // little-endian machine.
    jpeg->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(jpeg);
    if (jpeg->output_components != 4) return false;
    const JDIMENSION width = jpeg->output_width;
    const JDIMENSION height = jpeg->output_height;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->hasAlpha = false;
    image->pixels.resize(std::size_t{width} * height);
    while (jpeg->output_scanline < height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(image->pixels.data() + std::size_t{jpeg->output_scanline} * width);
        if (jpeg_read_scanlines(jpeg, &row, 1) != 1) return false;
    }
    // Reads on to the end-of-image marker, so damage after the last row
    // still shows as a warning.
    jpeg_finish_decompress(jpeg);
    return true;
}

}  // namespace

bool KitDecodeJpeg(const std::uint8_t* data, std::size_t size, KitImage* out) {
    if (data == nullptr || size < 4 || size > 0x7FFFFFFF) return false;
    jpeg_decompress_struct jpeg{};
    ErrorManager errors{};
    jpeg.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = Fail;
    errors.base.emit_message = Message;
    KitImage image;
    const bool ok = Decode(&jpeg, &errors, data, size, &image);
    jpeg_destroy_decompress(&jpeg);
    if (!ok) return false;
    *out = std::move(image);
    return true;
}
