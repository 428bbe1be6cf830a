// Turns a whole image file held in memory into a KitImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/image_fault.h"
#include "kit/image_store.h"

// The format is told from the content (BMP, JPEG, PNG, DDS, then TGA). Refuses
// damaged files and any image whose header claims more than the kit's size
// limit, before decoding it. The image has alpha only when its file declares
// alpha; otherwise its pixels are opaque and black is its transparent colour.
// On a refusal, fault (when given) says why.
bool KitDecodeImage(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault = nullptr);

// The same, for a file read whole into bytes, which it takes over: they are
// let go as soon as the decoder is done with them, before the pixels are
// converted, so a load never holds the file, the decoder's surface and the
// image at once.
bool KitDecodeImageFile(std::vector<std::uint8_t>&& bytes, KitImage* out, KitImageFault* fault = nullptr);

// Shuts down what the decoders started. They start nothing that outlives a
// decode today; kept so the kit's shutdown has one place to call.
void KitQuitImageDecoders();
