// What the kit's own files share. Nothing outside kit/ includes this.
#pragma once

#include <cstdint>

#include "kit.h"

// The 640 by 480 frame every drawing call writes into, 0x00RRGGBB per pixel.
std::uint32_t* KitFrame();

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
