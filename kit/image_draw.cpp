// Runs for every sprite of every frame: no allocation, clipping done once per
// call, and one loop over the clipped rectangle per kind of drawing.
#include <algorithm>
#include <cstdint>

#include "kit/blend_rect.h"
#include "kit/frame_layers.h"
#include "kit/image_store.h"
#include "kit/kit_internal.h"

namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFF;

// The frame's top byte is not colour and must stay 0.
void CopyRow(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] & kRgb;
}

// Pure black is the transparent colour of an image without alpha.
void KeyRow(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i] & kRgb;
        dst[i] = s != 0 ? s : dst[i];
    }
}

}  // namespace

int KitDrawImage(int x, int y, int handle, int transparent) {
    const KitImage* image = KitFindImage(handle);
    if (image == nullptr) return -1;

    // 64-bit edges: x + width must not overflow for x near INT_MAX. A sprite
    // wholly off the frame leaves here, before any pointer is worked out.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + image->width, kKitScreenWidth);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + image->height, kKitScreenHeight);
    if (left >= right || top >= bottom) return -1;

    const int columns = static_cast<int>(right - left);
    const int rows = static_cast<int>(bottom - top);
    const std::uint32_t* src = image->pixels.data() + (top - y) * image->width + (left - x);

    // Drawn opaque, or keyed on black without alpha: right after a clear
    // the frame may take it as a layer and write it later with the others.
    if (!transparent || !image->hasAlpha) {
        const FrameLayer layer{src, image->width, static_cast<int>(left), static_cast<int>(top),
                               static_cast<int>(right), static_cast<int>(bottom)};
        if (KitHoldOpaqueImage(layer, transparent != 0)) return 0;
    }
    std::uint32_t* dst = KitFrame() + top * kKitScreenWidth + left;

    if (transparent && image->hasAlpha) {
        KitBlendRect(dst, kKitScreenWidth, src, image->width, columns, rows);
        return 0;
    }
    void (*drawRow)(std::uint32_t*, const std::uint32_t*, int) = transparent ? KeyRow : CopyRow;
    for (int row = 0; row < rows; ++row) {
        drawRow(dst + row * kKitScreenWidth, src + row * image->width, columns);
    }
    return 0;
}
