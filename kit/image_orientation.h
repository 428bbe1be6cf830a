// The EXIF orientation tag: cameras and phones store the picture as the
// sensor saw it and say in this tag how to turn it for showing.
#pragma once

#include <cstddef>
#include <cstdint>

// The orientation (1 to 8) an APP1 "Exif" segment's first image directory
// gives, or 1 (as stored) when the segment is not EXIF, is damaged, or has
// no valid tag. data is the segment's body after its length field.
int KitExifOrientation(const std::uint8_t* data, std::size_t size);

// Where the stored pixel (x, y) of a width by height picture goes in the
// picture as shown, as an index into its pixels: start + x * alongRow +
// y * perRow. 2 mirrors left to right, 3 turns half round, 4 mirrors top to
// bottom, 5 mirrors along the main diagonal, 6 turns a quarter clockwise,
// 7 mirrors along the other diagonal, 8 turns a quarter anticlockwise; 1 and
// any other value leave it as it is. 5 to 8 swap width and height.
struct KitPlacement {
    std::ptrdiff_t start;
    std::ptrdiff_t alongRow;
    std::ptrdiff_t perRow;
    bool swapsSides;
};
KitPlacement KitOrientationPlacement(int orientation, int width, int height);
