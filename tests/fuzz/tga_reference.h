// A small TGA decoder written for clarity, for the fuzz target to hold the
// kit's TGA loading against. It decodes true-colour (15, 16, 24 and 32 bits)
// and 8-bit greyscale images, uncompressed or run-length coded, stored from
// the bottom row up or from the top down. Colour-mapped images lie outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

enum class RefTgaVerdict {
    kNotTga,      // the header is not one a TGA reader would take up
    kOutOfScope,  // a TGA, but colour-mapped
    kRefused,     // a TGA no reader should turn into an image
    kDecoded,
};

struct RefTgaImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Refused: a layout the kit's decoder does not lay out (interleaved rows,
// right-to-left columns, 8-bit true colour, greyscale of another depth), an
// image over the kit's size limit, or data that end before the last pixel or
// inside the run-length packet that holds it.
RefTgaVerdict RefDecodeTga(const std::uint8_t* data, std::size_t size, RefTgaImage* out);

}  // namespace fuzz
