// A small DDS decoder written for clarity, not speed, for the fuzz target to
// hold the kit's own against. It decodes the layouts the kit documents:
// uncompressed 24- and 32-bit RGB with channel masks, DXT1, DXT3 and DXT5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

struct RefDdsImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
    // Uncompressed files only: the same pixels read the other fair way where
    // a mask has gaps (see RefDecodeDds); equal to `pixels` otherwise.
    std::vector<std::uint32_t> pixelsGapsAsSpan;
};

// False for anything that is not one of those layouts or is cut short.
//
// A channel's value is the bits its mask selects, scaled to 0..255 with
// rounding. Where a mask has gaps (0x0F0F, say) "the bits it selects" can be
// read two ways, both fair and neither spilling into another channel: the
// selected bits gathered side by side (pixels), or the whole span from the
// mask's lowest to highest bit with the gaps cleared, scaled by the mask's
// own value (pixelsGapsAsSpan).
bool RefDecodeDds(const std::uint8_t* data, std::size_t size, RefDdsImage* out);

}  // namespace fuzz
