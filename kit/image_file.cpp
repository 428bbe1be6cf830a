#include "kit/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

bool KitReadImageFile(const char* osPath, std::vector<std::uint8_t>* bytes) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
    // writer forever. It changes nothing for a regular file.
    const Descriptor file{open(osPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return false;
    struct stat info {};
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size <= 0 || static_cast<unsigned long long>(info.st_size) > kKitMaxImageFileBytes) return false;

    // One byte more than the size: a file that grew since fstat is seen
    // growing and refused rather than read in part.
    const std::size_t expected = static_cast<std::size_t>(info.st_size);
    bytes->assign(expected + 1, 0);
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(file.fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != expected) return false;
    bytes->pop_back();
    return true;
}
