// Handles are positions in one table, counted from 1 so that 0 (an empty
// slot in the bench's table) and -1 (a failed load) never name an image.
#include "kit/image_store.h"

#include <utility>

#include "kit/image_decode.h"
#include "kit/kit_internal.h"

namespace {
std::vector<KitImage>& Images() {
    static std::vector<KitImage> images;
    return images;
}
}  // namespace

int KitAddImage(KitImage&& image) {
    Images().push_back(std::move(image));
    return static_cast<int>(Images().size());
}

const KitImage* KitFindImage(int handle) {
    const auto& images = Images();
    if (handle < 1 || static_cast<std::size_t>(handle) > images.size()) return nullptr;
    return &images[static_cast<std::size_t>(handle) - 1];
}

int KitImageSize(int handle, int* width, int* height) {
    const KitImage* image = KitFindImage(handle);
    if (image == nullptr) return -1;
    if (width != nullptr) *width = image->width;
    if (height != nullptr) *height = image->height;
    return 0;
}

void KitReleaseImages() {
    // A layer the frame still holds back points into an image's pixels.
    KitFinishFrame();
    // swap, not clear: the memory goes back now, not when the process ends.
    std::vector<KitImage>().swap(Images());
    KitForgetImageFailure();
    KitQuitImageDecoders();
}
