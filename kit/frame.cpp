// The frame every drawing call writes into. It lives in static memory so
// drawing never allocates and a headless test can read it at any time; a
// program may put it in memory of its own (shared with another process).
//
// A clear is not written at once: the frame is marked black, and the opaque
// images drawn next are noted as layers (frame_layers.h). The first call that
// needs the pixels, to draw something else over them, to read them or to
// show them, writes the lot in one pass.
#include <algorithm>

#include "kit/frame_layers.h"
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {
constexpr int kFramePixels = kKitScreenWidth * kKitScreenHeight;
std::uint32_t g_ownFrame[kFramePixels];
FrameLayer g_layers[kMaxFrameLayers];
int g_layerCount = 0;

bool Overlap(const FrameLayer& a, const FrameLayer& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

std::uint32_t* g_kitFrame = g_ownFrame;
// True from a clear until the frame is written: the frame reads black with
// the layers over it, whatever its memory holds meanwhile.
bool g_kitFrameHeld = false;

void KitFinishFrame() {
    if (!g_kitFrameHeld) return;
    ComposeFrameLayers(g_kitFrame, g_layers, g_layerCount);
    g_kitFrameHeld = false;
    g_layerCount = 0;
}

bool KitHoldOpaqueImage(const FrameLayer& layer, bool keyed) {
    if (!g_kitFrameHeld || g_layerCount == kMaxFrameLayers) return false;
    // Leaving out black is a copy only where black lies below.
    if (keyed) {
        for (int i = 0; i < g_layerCount; ++i) {
            if (Overlap(layer, g_layers[i])) return false;
        }
    }
    g_layers[g_layerCount++] = layer;
    return true;
}

const std::uint32_t* KitFramePixels() { return KitFrame(); }

void KitUseFrameMemory(std::uint32_t* pixels) {
    // What was drawn so far belongs to the memory it was drawn into.
    KitFinishFrame();
    g_kitFrame = pixels != nullptr ? pixels : g_ownFrame;
}

std::uint32_t KitPixel(int x, int y) {
    // A test probing just past an edge reads black rather than another row.
    if (x < 0 || y < 0 || x >= kKitScreenWidth || y >= kKitScreenHeight) return 0;
    return KitFrame()[y * kKitScreenWidth + x];
}

void KitClear() {
    g_kitFrameHeld = true;
    g_layerCount = 0;
}
