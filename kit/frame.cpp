// The frame every drawing call writes into. It lives in static memory so
// drawing never allocates and a headless test can read it at any time.
#include <algorithm>
#include <iterator>

#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {
std::uint32_t g_frame[kKitScreenWidth * kKitScreenHeight];
}

std::uint32_t* KitFrame() { return g_frame; }

const std::uint32_t* KitFramePixels() { return g_frame; }

std::uint32_t KitPixel(int x, int y) {
    // A test probing just past an edge reads black rather than another row.
    if (x < 0 || y < 0 || x >= kKitScreenWidth || y >= kKitScreenHeight) return 0;
    return g_frame[y * kKitScreenWidth + x];
}

void KitClear() { std::fill(std::begin(g_frame), std::end(g_frame), 0u); }
