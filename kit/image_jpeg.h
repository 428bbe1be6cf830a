// Our JPEG reader, on libjpeg: a file that libjpeg can only decode by
// guessing (data cut short, corrupt data it skips) is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_store.h"

// Decodes a whole JPEG file held in memory into opaque 0xFFRRGGBB pixels.
// Refuses an image over the kit's size limit before its pixels are
// allocated. False on any error and on any warning: libjpeg's warnings are
// all about damaged data it would otherwise fill in as grey.
bool KitDecodeJpeg(const std::uint8_t* data, std::size_t size, KitImage* out);
