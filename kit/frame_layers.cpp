#include "kit/frame_layers.h"

#include <algorithm>

#include "kit/kit.h"

namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFF;

struct Stretch {
    int begin;
    int end;
};

// The same loop twice, the compiler vectorising one for AVX2, picked once by
// what the processor has (as blend_rect.cpp picks its paths): target_clones
// would do it, but only where the loader resolves ifuncs, which Windows'
// does not.
void CopyColourPlain(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] & kRgb;
}

__attribute__((target("avx2"))) void CopyColourAvx2(std::uint32_t* dst, const std::uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) dst[i] = src[i] & kRgb;
}

using CopyColourFunction = void (*)(std::uint32_t*, const std::uint32_t*, int);
const CopyColourFunction CopyColour = __builtin_cpu_supports("avx2") ? CopyColourAvx2 : CopyColourPlain;

}  // namespace

void ComposeFrameLayers(std::uint32_t* frame, const FrameLayer* layers, int count) {
    count = std::clamp(count, 0, kMaxFrameLayers);
    for (int y = 0; y < kKitScreenHeight; ++y) {
        std::uint32_t* row = frame + static_cast<long>(y) * kKitScreenWidth;
        // The row's stretches no layer above has written yet, left to right.
        // Each layer splits at most one stretch in two.
        Stretch open[kMaxFrameLayers + 1] = {{0, kKitScreenWidth}};
        int openCount = 1;
        for (int i = count - 1; i >= 0 && openCount > 0; --i) {
            const FrameLayer& layer = layers[i];
            if (y < layer.top || y >= layer.bottom) continue;
            const std::uint32_t* source = layer.pixels + static_cast<long>(y - layer.top) * layer.stride;
            Stretch left[kMaxFrameLayers + 1];
            int leftCount = 0;
            for (int s = 0; s < openCount; ++s) {
                const int begin = std::max(open[s].begin, layer.left);
                const int end = std::min(open[s].end, layer.right);
                if (begin >= end) {
                    left[leftCount++] = open[s];
                    continue;
                }
                CopyColour(row + begin, source + (begin - layer.left), end - begin);
                if (open[s].begin < begin) left[leftCount++] = {open[s].begin, begin};
                if (end < open[s].end) left[leftCount++] = {end, open[s].end};
            }
            std::copy(left, left + leftCount, open);
            openCount = leftCount;
        }
        for (int s = 0; s < openCount; ++s) std::fill(row + open[s].begin, row + open[s].end, 0u);
    }
}
