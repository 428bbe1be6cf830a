// Loading happens before any frame runs, so this file is free to allocate:
// paths of any length and whole files are held in memory while decoding.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/image_decode.h"
#include "kit/image_file.h"
#include "kit/image_store.h"
#include "kit/kit_internal.h"

namespace {

// Far beyond what any OS opens; keeps the length within an int.
constexpr std::size_t kMaxPathBytes = std::size_t{1} << 20;

std::string OsPath(const std::string& path) {
    std::string out(path.size() + 1, '\0');
    KitNormalisePath(path.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool LoadFile(const std::string& path, KitImage* image) {
    std::vector<std::uint8_t> bytes;
    return KitReadImageFile(OsPath(path).c_str(), &bytes) && KitDecodeImageFile(std::move(bytes), image);
}

// "_a" goes before the first '.' of the file name, so "Image\frame.png" has
// the mask "Image\frame_a.png" and "Image\noext" has "Image\noext_a". Only the
// file-name part is searched: the dots of "./x.png" or "..\Image\x.png" belong
// to folders, and putting "_a" there would name a mask in another folder.
std::string MaskPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', nameStart);
    std::string mask = path;
    mask.insert(dot == std::string::npos ? mask.size() : dot, "_a");
    return mask;
}

// Masks are greyscale pictures of the alpha, so any one channel will do;
// red is the one taken.
void ApplyMask(const KitImage& mask, KitImage* image) {
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        const std::uint32_t alpha = (mask.pixels[i] >> 16) & 0xFF;
        image->pixels[i] = (image->pixels[i] & 0x00FFFFFF) | (alpha << 24);
    }
    image->hasAlpha = true;
}

}  // namespace

int KitLoadImage(const char* path, int /*options*/) {
    if (path == nullptr) return -1;
    const std::string given(path);
    if (given.size() > kMaxPathBytes) return -1;
    KitImage image;
    if (!LoadFile(given, &image)) return -1;

    // A mask that is missing or cannot be read leaves the image as it is;
    // one that reads but does not fit the image fails the whole load.
    KitImage mask;
    if (LoadFile(MaskPath(given), &mask)) {
        if (mask.width != image.width || mask.height != image.height) return -1;
        ApplyMask(mask, &image);
    }
    return KitAddImage(std::move(image));
}
