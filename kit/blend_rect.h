// Straight-alpha "over" of a clipped image rectangle onto the frame, the
// inner loop of every sprite drawn with its alpha.
#pragma once

#include <cstdint>

// Blends `rows` rows of `columns` pixels of src (0xAARRGGBB, `srcStride`
// pixels from one row to the next) onto dst (0x00RRGGBB, `dstStride`).
// Alpha 0 leaves the frame, 255 replaces it, between mixes the two, each
// channel rounded to the nearest of c_src * a + c_dst * (255 - a) over 255.
// The top byte written is always 0. The same bits on every processor: the
// vector path, where the processor has one, computes exactly what the plain
// loop does.
void KitBlendRect(std::uint32_t* dst, int dstStride, const std::uint32_t* src, int srcStride,
                  int columns, int rows);

// The ways the blend can be done, for tests that hold every one of them to
// the same bits: the plain loop runs anywhere, the others where the
// processor has the instructions.
enum class KitBlendPath { kPlain, kAvx2, kAvx512 };

// Blends through the named path; false (and nothing drawn) when this
// processor cannot run it.
bool KitBlendRectWith(KitBlendPath path, std::uint32_t* dst, int dstStride,
                      const std::uint32_t* src, int srcStride, int columns, int rows);
