// Runs for every sprite of every frame: no allocation, clipping done once per
// call, and inner loops without branches that the compiler can vectorise.
#include <algorithm>
#include <cstdint>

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

// v / 255 rounded, for v up to 255 * 255, in each 16-bit lane at once.
std::uint32_t DivideLanesBy255(std::uint32_t v, std::uint32_t laneMask) {
    v += 0x00800080u & laneMask;
    return ((v + ((v >> 8) & laneMask)) >> 8) & laneMask;
}

// Straight-alpha "over": alpha 0 leaves the frame, 255 replaces it, between
// mixes the two. The rounding makes both ends exact, so the loop needs no
// branch (sprites' soft edges made those branches mispredict). Red and blue
// share one multiply, green takes another. Built twice: with AVX2 the
// 32-bit multiplies are native, and the loader picks the build the processor
// can run, with results identical bit for bit.
__attribute__((target_clones("avx2", "default")))
void BlendRow(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i];
        const std::uint32_t a = s >> 24;
        const std::uint32_t d = dst[i];
        const std::uint32_t inv = 255 - a;
        const std::uint32_t rb = (s & 0x00FF00FF) * a + (d & 0x00FF00FF) * inv;
        const std::uint32_t g = ((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * inv;
        dst[i] = DivideLanesBy255(rb, 0x00FF00FFu) | (DivideLanesBy255(g, 0x000000FFu) << 8);
    }
}

}  // namespace

int KitDrawImage(int x, int y, int handle, int transparent) {
    const KitImage* image = KitFindImage(handle);
    if (image == nullptr) return -1;

    // 64-bit edges: x + width must not overflow for x near INT_MAX.
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + image->width, kKitScreenWidth);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + image->height, kKitScreenHeight);
    if (left >= right || top >= bottom) return -1;

    const int columns = static_cast<int>(right - left);
    const long long srcX = left - x;
    std::uint32_t* frame = KitFrame();
    void (*drawRow)(std::uint32_t*, const std::uint32_t*, int) =
        !transparent ? CopyRow : image->hasAlpha ? BlendRow : KeyRow;
    for (long long row = top; row < bottom; ++row) {
        const std::uint32_t* src = image->pixels.data() + (row - y) * image->width + srcX;
        drawRow(frame + row * kKitScreenWidth + left, src, columns);
    }
    return 0;
}
