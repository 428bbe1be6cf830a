// Our PNG reader, on libpng: every damage, a file cut short included, is an
// error that ends the decode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_fault.h"
#include "kit/image_store.h"

// Decodes a whole PNG file held in memory into 0xAARRGGBB pixels. The image
// has alpha when the file carries it (an alpha channel, or a tRNS chunk that
// marks colours see-through); 16-bit samples are narrowed to 8 bits
// (v / 257, rounded down). Refuses
// an image over the kit's size limit before its pixels are allocated. False
// on any damage: a short read, a bad CRC in any chunk, broken compressed
// data, or a missing IEND; fault (may be null) then carries libpng's message.
bool KitDecodePng(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault);
