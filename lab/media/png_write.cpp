// libpng reports errors by longjmp: nothing with a destructor lives in the
// frame that calls setjmp; the output and the rows belong to the caller.
#include "lab/media/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// rows: one packed row of R, G, B (and A) bytes each, filled here.
bool Encode(png_structp png, png_infop info, int width, int height, const std::uint32_t* pixels, bool alpha,
            PngEffort effort, std::vector<std::uint8_t>* rowBytes, std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, AppendToVector, NoFlush);
    png_set_compression_level(png, effort == PngEffort::kSmallest ? 9 : 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    rowBytes->resize(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* at = rowBytes->data();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            *at++ = static_cast<std::uint8_t>(p >> 16);
            *at++ = static_cast<std::uint8_t>(p >> 8);
            *at++ = static_cast<std::uint8_t>(p);
            if (alpha) *at++ = static_cast<std::uint8_t>(p >> 24);
        }
        png_write_row(png, rowBytes->data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint32_t* pixels, bool alpha,
                                    PngEffort effort) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (png == nullptr) return {};
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rowBytes;
    const bool ok = info != nullptr && Encode(png, info, width, height, pixels, alpha, effort, &rowBytes, &out);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (!ok) return {};
    return out;
}

bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels, bool alpha,
              PngEffort effort) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, pixels, alpha, effort);
    if (png.empty()) return false;
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code error;
    if (written && closed) std::filesystem::rename(temporary, path, error);
    if (!written || !closed || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
