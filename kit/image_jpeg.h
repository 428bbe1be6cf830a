// Our JPEG reader, on libjpeg: a file that libjpeg can only decode by
// guessing (data cut short, corrupt data it skips) is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/image_fault.h"
#include "kit/image_store.h"

// Decodes a whole JPEG file held in memory into opaque 0xFFRRGGBB pixels:
// grey, YCbCr and RGB through libjpeg, and CMYK and YCCK (print work and
// stock photographs) turned to RGB here, read as inverted inks when an Adobe
// marker is present and as plain inks otherwise. An EXIF orientation tag is
// honoured: the image comes out turned the right way up, its width and
// height swapped for a quarter turn. Refuses an image over the kit's size
// limit before its pixels are allocated. False on any error and on any
// warning (libjpeg's warnings are all about damaged data it would otherwise
// fill in as grey); fault (may be null) then carries libjpeg's message.
bool KitDecodeJpeg(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault);
