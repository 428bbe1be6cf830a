// Loading happens before any frame runs, so this file is free to allocate:
// paths of any length and whole files are held in memory while decoding.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/heap_os.h"
#include "kit/image_decode.h"
#include "kit/image_fault.h"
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

// Why the last load that failed failed; the lab asks, the bench does not.
KitImageFault& LastFailure() {
    static KitImageFault failure;
    return failure;
}

int Failed(KitImageFault&& fault) {
    LastFailure() = std::move(fault);
    return -1;
}

bool LoadFile(const std::string& path, KitImage* image, KitImageFault* fault) {
    std::vector<std::uint8_t> bytes;
    return KitReadImageFile(OsPath(path).c_str(), &bytes, fault) &&
           KitDecodeImageFile(std::move(bytes), image, fault);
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
// red is the one taken. Only that byte of each pixel is kept, so the mask
// costs a quarter of an image while the image itself is decoded.
struct MaskAlpha {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

bool LoadMask(const std::string& path, MaskAlpha* mask) {
    KitImage decoded;
    if (!LoadFile(path, &decoded, nullptr)) return false;
    mask->width = decoded.width;
    mask->height = decoded.height;
    mask->alpha.resize(decoded.pixels.size());
    for (std::size_t i = 0; i < decoded.pixels.size(); ++i) mask->alpha[i] = (decoded.pixels[i] >> 16) & 0xFF;
    return true;
}

void ApplyMask(const MaskAlpha& mask, KitImage* image) {
    for (std::size_t i = 0; i < image->pixels.size(); ++i) {
        image->pixels[i] = (image->pixels[i] & 0x00FFFFFF) | (std::uint32_t{mask.alpha[i]} << 24);
    }
    image->hasAlpha = true;
}

}  // namespace

int KitLoadImage(const char* path, int /*options*/) {
    if (path == nullptr) return Failed({KitImageFailure::kNoPath, "no path (null)"});
    const std::string given(path);
    if (given.empty()) return Failed({KitImageFailure::kNoPath, "no path (empty)"});
    if (given.size() > kMaxPathBytes) return Failed({KitImageFailure::kNoPath, "path too long"});
    KitOsKeepLargeBuffersOutOfTheHeap();

    // The mask is read first so that only its alpha, not a whole decoded
    // mask, is held while the image is decoded. A mask that is missing or
    // cannot be read leaves the image as it is; one that reads but does not
    // fit the image fails the whole load.
    const std::string maskPath = MaskPath(given);
    MaskAlpha mask;
    const bool masked = LoadMask(maskPath, &mask);
    KitImage image;
    KitImageFault fault;
    if (!LoadFile(given, &image, &fault)) return Failed(std::move(fault));
    if (masked) {
        if (mask.width != image.width || mask.height != image.height) {
            return Failed({KitImageFailure::kMaskMismatch,
                           "its mask \"" + maskPath + "\" is " + std::to_string(mask.width) + " by " +
                               std::to_string(mask.height) + ", the image " + std::to_string(image.width) + " by " +
                               std::to_string(image.height)});
        }
        ApplyMask(mask, &image);
    }
    return KitAddImage(std::move(image));
}

KitImageFailure KitLastImageFailure() { return LastFailure().kind; }

const char* KitLastImageFailureText() { return LastFailure().reason.c_str(); }

void KitForgetImageFailure() { LastFailure() = {}; }
