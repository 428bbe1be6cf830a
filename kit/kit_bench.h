// For the benchmarks only: the same sprites drawn through SDL2's own
// software renderer, so the kit's drawing can be timed beside it. Nothing
// of the bench uses this.
#pragma once

// A 640 by 480 surface with SDL's software renderer on it and the kit image
// `imageHandle` as a blended texture. Null when the image is unknown or SDL
// could not make one of the three.
void* KitBenchSdlRendererCreate(int imageHandle);

// Clears the surface, copies the texture to each (xs[i], ys[i]) with alpha
// blending, and waits until SDL has drawn every copy.
void KitBenchSdlRendererDraw(void* renderer, const int* xs, const int* ys, int count);

// Reads one pixel of the surface as 0x00RRGGBB, so a benchmark can check
// that both sides drew the same thing.
unsigned KitBenchSdlRendererPixel(void* renderer, int x, int y);

void KitBenchSdlRendererDestroy(void* renderer);
