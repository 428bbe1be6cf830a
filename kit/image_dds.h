// Our own DDS reader: SDL2_image has none, and the few DDS layouts a sprite
// is likely to come in are short to decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_fault.h"
#include "kit/image_store.h"

// Decodes the top-level surface of a DDS file: uncompressed RGB of 8 to 32
// bits a pixel with channel masks (R5G6B5, X1R5G5B5, A1R5G5B5, X4R4G4B4,
// A4R4G4B4, R8G8B8, A8R8G8B8 and the like), luminance (L8, A8L8, L16), each
// channel widened to 0-255 (see KitChannel) and alpha only when the file says
// it has some; DXT1, DXT3 and DXT5. Anything else (DX10 headers, palette
// indices, alpha-only) is refused as unsupported, even when the header sets
// colour masks beside the palette flag; mipmaps and further cube faces after
// the first surface are ignored. False on any damage; fault (may be null)
// then says why.
bool KitDecodeDds(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault);
