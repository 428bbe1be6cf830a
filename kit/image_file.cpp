#include "kit/image_file.h"

#include <string>

#include "kit/file_read.h"

namespace {

std::string Mebibytes(unsigned long long bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

}  // namespace

bool KitReadImageFile(const char* osPath, std::vector<std::uint8_t>* bytes, KitImageFault* fault) {
    KitFileError why;
    if (KitReadRegularFile(osPath, kKitMaxImageFileBytes, bytes, &why)) {
        // An empty file is no image of any kind.
        if (bytes->empty()) return KitFail(fault, KitImageFailure::kDamaged, "empty file");
        return true;
    }
    // The reader's reason, in the words and kinds the image loader keeps.
    const std::string text = KitFileErrorText(why);
    switch (why.fault) {
        case KitFileFault::kMissing: return KitFail(fault, KitImageFailure::kMissing, "missing");
        case KitFileFault::kNotRegular: return KitFail(fault, KitImageFailure::kNotRegularFile, "not a regular file");
        case KitFileFault::kTooLarge:
            return KitFail(fault, KitImageFailure::kFileTooLarge,
                           "file larger than " + Mebibytes(kKitMaxImageFileBytes) + " (" + Mebibytes(why.size) + ")");
        default: return KitFail(fault, KitImageFailure::kUnreadable, text);
    }
}
