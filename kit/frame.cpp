// The frame every drawing call writes into. It lives in static memory so
// drawing never allocates and a headless test can read it at any time; a
// program may put it in memory of its own (shared with another process).
#include <algorithm>

#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {
constexpr int kFramePixels = kKitScreenWidth * kKitScreenHeight;
std::uint32_t g_ownFrame[kFramePixels];
std::uint32_t* g_frame = g_ownFrame;
}

std::uint32_t* KitFrame() { return g_frame; }

const std::uint32_t* KitFramePixels() { return g_frame; }

void KitUseFrameMemory(std::uint32_t* pixels) { g_frame = pixels != nullptr ? pixels : g_ownFrame; }

std::uint32_t KitPixel(int x, int y) {
    // A test probing just past an edge reads black rather than another row.
    if (x < 0 || y < 0 || x >= kKitScreenWidth || y >= kKitScreenHeight) return 0;
    return g_frame[y * kKitScreenWidth + x];
}

void KitClear() { std::fill(g_frame, g_frame + kFramePixels, 0u); }
