// Our own DDS reader: SDL2_image has none, and the few DDS layouts a sprite
// is likely to come in are short to decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_store.h"

// Decodes the top-level surface of a DDS file: uncompressed 32- or 24-bit RGB
// with channel masks (alpha when the file says it has some), DXT1, DXT3 and
// DXT5. Anything else (DX10 headers, luminance, palettes) is refused; mipmaps
// and further cube faces after the first surface are ignored. False on any
// damage.
bool KitDecodeDds(const std::uint8_t* data, std::size_t size, KitImage* out);
