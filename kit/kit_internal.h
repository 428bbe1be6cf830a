// What the kit's own files share. Nothing outside kit/ includes this.
#pragma once

#include <cstdint>

#include "kit.h"

struct FrameLayer;

// The frame's memory, and whether a clear and layers are held back from it
// (frame.cpp). Read through KitFrame().
extern std::uint32_t* g_kitFrame;
extern bool g_kitFrameHeld;

// The 640 by 480 frame every drawing call writes into, 0x00RRGGBB per pixel,
// with anything held back since the last clear written. Inline: every
// sprite and outline asks for it.
inline std::uint32_t* KitFrame() {
    if (g_kitFrameHeld) KitFinishFrame();
    return g_kitFrame;
}

// After a clear, notes an opaque image instead of drawing it; `keyed` for
// one drawn leaving out black. False when the frame cannot hold it back: it
// is then drawn into KitFrame() as usual.
bool KitHoldOpaqueImage(const FrameLayer& layer, bool keyed);

// True once KitUseHeadless(1) was called before KitStart.
bool KitHeadless();

// Turns a path the bench or a plug-in hands over into one the OS opens: a
// backslash is read as the path separator.
void KitNormalisePath(const char* in, char* out, int outSize);

// Called by KitStart / KitEnd for the parts that keep resources.
int KitInputStart();   // 0 or -1
void KitInputEnd();
void KitReleaseImages();
void KitForgetImageFailure();  // called by KitReleaseImages
void KitReleaseFonts();
