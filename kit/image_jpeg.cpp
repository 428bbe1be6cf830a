// libjpeg reports errors through a callback that must not return, so it
// longjmps back; nothing with a destructor may live in the frame that calls
// setjmp, and the image is owned by the caller's frame.
#include "kit/image_jpeg.h"

#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/image_header.h"
#include "kit/image_orientation.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;  // first, so libjpeg's pointer to it is ours too
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];  // libjpeg's words for what ended the decode
};

[[noreturn]] void Fail(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning: corrupt or missing data that libjpeg would paper
// over. Higher levels are trace messages, which say nothing is wrong.
void Message(j_common_ptr info, int level) {
    if (level < 0) Fail(info);
}

// Errors that name something libjpeg does not do, rather than damage.
bool IsUnsupported(int code) {
    return code == JERR_SOF_UNSUPPORTED || code == JERR_BAD_PRECISION || code == JERR_NOT_COMPILED ||
           code == JERR_CONVERSION_NOTIMPL || code == JERR_ARITH_NOTIMPL || code == JERR_NOTIMPL;
}

// libjpeg's own working memory (a progressive file keeps every coefficient
// of the image) is held within this, so it stays a small multiple of the
// decoded image.
constexpr long kMaxDecoderMemory = 48l << 20;

// A row of C, M, Y, K bytes, read in place into B, G, R and an opaque A. With
// an Adobe marker the file holds the inks inverted (255 is none), as
// Photoshop writes them and as libjpeg gives YCCK back; without one, plainly
// (0 is none). Each colour channel is what its ink and black leave of white,
// rounded to nearest.
void CmykRowToBgra(std::uint8_t* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned c = row[0] ^ flip, m = row[1] ^ flip, y = row[2] ^ flip, k = row[3] ^ flip;
        row[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        row[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        row[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
        row[3] = 0xFF;
    }
}

// The orientation the first EXIF segment gives, or 1. APP1 may also hold
// XMP, which says nothing here.
int Orientation(const jpeg_decompress_struct* jpeg) {
    for (jpeg_saved_marker_ptr m = jpeg->marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 4 && std::memcmp(m->data, "Exif", 4) == 0) {
            return KitExifOrientation(m->data, m->data_length);
        }
    }
    return 1;
}

struct Outcome {
    KitImageFailure failure = KitImageFailure::kNone;
    const char* what = "";  // for a failure found here, not by libjpeg
};

// Rows of a turned picture are decoded this many at a time, then put where
// they show. A quarter turn puts a row down a column; a strip of rows lets
// each column's pixels be written side by side instead of a row apart.
constexpr JDIMENSION kTurnedStripRows = 16;

// Rows first to first + count of the stored picture, held in strip, put
// where they show.
void PlaceStrip(const std::uint32_t* strip, JDIMENSION width, JDIMENSION first, JDIMENSION count,
                const KitPlacement& place, std::uint32_t* pixels) {
    std::uint32_t* const origin = pixels + place.start + static_cast<std::ptrdiff_t>(first) * place.perRow;
    if (place.swapsSides) {
        for (JDIMENSION x = 0; x < width; ++x) {
            std::uint32_t* to = origin + static_cast<std::ptrdiff_t>(x) * place.alongRow;
            for (JDIMENSION r = 0; r < count; ++r, to += place.perRow) *to = strip[std::size_t{r} * width + x];
        }
        return;
    }
    for (JDIMENSION r = 0; r < count; ++r) {
        std::uint32_t* to = origin + static_cast<std::ptrdiff_t>(r) * place.perRow;
        for (JDIMENSION x = 0; x < width; ++x, to += place.alongRow) *to = strip[std::size_t{r} * width + x];
    }
}

// strip is the caller's, so no destructor lives in this frame; it holds a
// few rows while a turned picture is decoded, so turning costs no second
// copy of the image.
bool Decode(jpeg_decompress_struct* jpeg, ErrorManager* errors, const std::uint8_t* data, std::size_t size,
            KitImage* image, std::vector<std::uint32_t>* strip, Outcome* outcome) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(jpeg);
    jpeg->mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(jpeg, data, static_cast<unsigned long>(size));
    // APP1 holds EXIF; libjpeg skips it unless asked to keep it.
    jpeg_save_markers(jpeg, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(jpeg, TRUE) != JPEG_HEADER_OK) {
        outcome->failure = KitImageFailure::kDamaged;
        outcome->what = "no image in it";
        return false;
    }
    if (!KitImageSizeAcceptable(jpeg->image_width, jpeg->image_height)) {
        outcome->failure = KitImageFailure::kTooLarge;
        return false;
    }

    // B, G, R and an opaque A byte per pixel: one 0xAARRGGBB word on this
    // little-endian machine. libjpeg converts no CMYK to RGB, so those come
    // out as four inks and are converted here, row by row, in place.
    const J_COLOR_SPACE stored = jpeg->jpeg_color_space;
    const bool inks = stored == JCS_CMYK || stored == JCS_YCCK;
    if (stored != JCS_GRAYSCALE && stored != JCS_YCbCr && stored != JCS_RGB && !inks) {
        outcome->failure = KitImageFailure::kUnsupportedFormat;
        outcome->what = "a colour space other than grey, RGB, YCbCr, CMYK or YCCK";
        return false;
    }
    jpeg->out_color_space = inks ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(jpeg);
    if (jpeg->output_components != 4) {
        outcome->failure = KitImageFailure::kUnsupportedFormat;
        outcome->what = "a layout libjpeg does not give as four bytes a pixel";
        return false;
    }
    const JDIMENSION width = jpeg->output_width;
    const JDIMENSION height = jpeg->output_height;
    const int orientation = Orientation(jpeg);
    const KitPlacement place = KitOrientationPlacement(orientation, static_cast<int>(width), static_cast<int>(height));
    image->width = static_cast<int>(place.swapsSides ? height : width);
    image->height = static_cast<int>(place.swapsSides ? width : height);
    image->hasAlpha = false;
    image->pixels.resize(std::size_t{width} * height);
    const bool turned = orientation != 1;
    if (turned) strip->resize(std::size_t{width} * kTurnedStripRows);
    while (jpeg->output_scanline < height) {
        const JDIMENSION first = jpeg->output_scanline;
        const JDIMENSION count = turned ? std::min(kTurnedStripRows, height - first) : 1;
        std::uint32_t* into = turned ? strip->data() : image->pixels.data() + std::size_t{first} * width;
        for (JDIMENSION r = 0; r < count; ++r) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(into + std::size_t{r} * width);
            if (jpeg_read_scanlines(jpeg, &row, 1) != 1) return false;
            if (inks) CmykRowToBgra(row, width, jpeg->saw_Adobe_marker);
        }
        if (turned) PlaceStrip(into, width, first, count, place, image->pixels.data());
    }
    // Reads on to the end-of-image marker, so damage after the last row
    // still shows as a warning.
    jpeg_finish_decompress(jpeg);
    return true;
}

}  // namespace

bool KitDecodeJpeg(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault) {
    if (data == nullptr || size < 4 || size > 0x7FFFFFFF) {
        return KitFail(fault, KitImageFailure::kDamaged, "damaged JPEG: cut short");
    }
    jpeg_decompress_struct jpeg{};
    ErrorManager errors{};
    jpeg.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = Fail;
    errors.base.emit_message = Message;
    // What is said when libjpeg stops without an error of its own.
    std::snprintf(errors.text, sizeof errors.text, "cut short");
    KitImage image;
    std::vector<std::uint32_t> strip;
    Outcome outcome;
    const bool ok = Decode(&jpeg, &errors, data, size, &image, &strip, &outcome);
    const long long width = jpeg.image_width, height = jpeg.image_height;
    const int code = errors.base.msg_code;
    jpeg_destroy_decompress(&jpeg);
    if (!ok) {
        if (outcome.failure == KitImageFailure::kTooLarge) {
            KitCheckImageSize(width, height, fault);
            return false;
        }
        if (outcome.failure != KitImageFailure::kNone) {
            const char* kind = outcome.failure == KitImageFailure::kDamaged ? "damaged" : "unsupported";
            return KitFail(fault, outcome.failure, std::string(kind) + " JPEG: " + outcome.what);
        }
        if (IsUnsupported(code)) {
            return KitFail(fault, KitImageFailure::kUnsupportedFormat, std::string("unsupported JPEG: ") + errors.text);
        }
        return KitFail(fault, KitImageFailure::kDamaged, std::string("damaged JPEG: ") + errors.text);
    }
    *out = std::move(image);
    return true;
}
