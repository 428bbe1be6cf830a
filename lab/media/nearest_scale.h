// Whole-number nearest-neighbour scaling: every source pixel becomes a
// scale by scale block, so a one-pixel shot stays one sharp square.
#pragma once

#include <algorithm>
#include <cstddef>

template <class Pixel>
void ScaleNearest(const Pixel* source, int width, int height, int scale, Pixel* target) {
    const std::size_t targetWidth = static_cast<std::size_t>(width) * scale;
    for (int y = 0; y < height; ++y) {
        const Pixel* from = source + static_cast<std::size_t>(y) * width;
        Pixel* row = target + static_cast<std::size_t>(y) * scale * targetWidth;
        for (int x = 0; x < width; ++x) std::fill_n(row + static_cast<std::size_t>(x) * scale, scale, from[x]);
        for (int copy = 1; copy < scale; ++copy) std::copy_n(row, targetWidth, row + copy * targetWidth);
    }
}
