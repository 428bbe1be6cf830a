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
