#include "kit/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

bool Unreadable(int error, KitImageFault* fault) {
    return KitFail(fault, KitImageFailure::kUnreadable, std::string("unreadable (") + std::strerror(error) + ")");
}

bool OpenFailed(int error, KitImageFault* fault) {
    if (error == ENOENT || error == ENOTDIR) return KitFail(fault, KitImageFailure::kMissing, "missing");
    if (error == ENAMETOOLONG) return KitFail(fault, KitImageFailure::kNoPath, "path too long");
    return Unreadable(error, fault);
}

std::string Mebibytes(unsigned long long bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

}  // namespace

bool KitReadImageFile(const char* osPath, std::vector<std::uint8_t>* bytes, KitImageFault* fault) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
    // writer forever. It changes nothing for a regular file.
    const Descriptor file{open(osPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return OpenFailed(errno, fault);
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return Unreadable(errno, fault);
    if (!S_ISREG(info.st_mode)) return KitFail(fault, KitImageFailure::kNotRegularFile, "not a regular file");
    if (info.st_size <= 0) return KitFail(fault, KitImageFailure::kDamaged, "empty file");
    const auto fileBytes = static_cast<unsigned long long>(info.st_size);
    if (fileBytes > kKitMaxImageFileBytes) {
        return KitFail(fault, KitImageFailure::kFileTooLarge,
                       "file larger than " + Mebibytes(kKitMaxImageFileBytes) + " (" + Mebibytes(fileBytes) + ")");
    }

    // One byte more than the size: a file that grew since fstat is seen
    // growing and refused rather than read in part.
    const std::size_t expected = static_cast<std::size_t>(fileBytes);
    bytes->assign(expected + 1, 0);
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(file.fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unreadable(errno, fault);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != expected) return KitFail(fault, KitImageFailure::kUnreadable, "unreadable (its size changed while read)");
    bytes->pop_back();
    return true;
}
