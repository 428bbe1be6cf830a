// Reading an image file whole, safely: only a regular file, never more bytes
// than any accepted image needs, and never waiting on a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/image_fault.h"

// No accepted image needs a larger file: the largest accepted image as 32-bit
// pixels is 16 MiB, and a DDS with its mipmaps or a BMP with a profile adds
// less than half again.
constexpr std::size_t kKitMaxImageFileBytes = std::size_t{24} << 20;

// Reads the file at an OS path into bytes, through KitReadRegularFile
// (kit/file_read.h). False when it cannot be opened, is empty,
// is not a regular file (a folder, a named pipe, a device), is larger than
// kKitMaxImageFileBytes, is empty, or cannot be read to its end; fault (may be
// null) then says which. The type and size are taken from the opened file, so
// nothing can be swapped in after the check.
bool KitReadImageFile(const char* osPath, std::vector<std::uint8_t>* bytes, KitImageFault* fault);
