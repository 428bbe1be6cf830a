#include "kit/image_file.h"

#include "kit/file_read.h"

bool KitReadImageFile(const char* osPath, std::vector<std::uint8_t>* bytes) {
    KitFileError why;
    // An empty file is no image of any kind.
    return KitReadRegularFile(osPath, kKitMaxImageFileBytes, bytes, &why) && !bytes->empty();
}
