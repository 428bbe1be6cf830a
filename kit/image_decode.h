// Turns a whole image file held in memory into a KitImage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_store.h"

// The format is told from the content (BMP, JPEG, PNG, DDS, then TGA). Refuses
// damaged files and any image whose header claims more than the kit's size
// limit, before decoding it.
bool KitDecodeImage(const std::uint8_t* data, std::size_t size, KitImage* out);

// Shuts down what the decoders started (SDL_image's PNG and JPEG support).
void KitQuitImageDecoders();
