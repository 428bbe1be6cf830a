#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/file_read_os.h"

namespace {

KitFileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return KitFileKind::kRegular;
    if (S_ISDIR(mode)) return KitFileKind::kDirectory;
    if (S_ISFIFO(mode)) return KitFileKind::kNamedPipe;
    if (S_ISCHR(mode)) return KitFileKind::kCharacterDevice;
    if (S_ISBLK(mode)) return KitFileKind::kBlockDevice;
    if (S_ISSOCK(mode)) return KitFileKind::kSocket;
    return KitFileKind::kOther;
}

std::int64_t ModifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

bool KitOsOpenRegularFile(const char* osPath, KitRegularFile* file, KitFileError* why) {
    // A look before opening: opening a device can do something (a tape
    // rewinds, a terminal becomes ours), and none of them is a file anyway.
    struct stat info {};
    if (stat(osPath, &info) != 0) return KitFileFailOs(why, errno);
    if (!S_ISREG(info.st_mode)) return KitFileFailNotRegular(why, KindOf(info.st_mode));

    // O_NONBLOCK: should a named pipe be put at the path after the look, an
    // ordinary open would wait for a writer forever. It changes nothing for
    // a regular file. The type and size that count are the opened file's.
    const int descriptor = open(osPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return KitFileFailOs(why, errno);
    if (fstat(descriptor, &info) != 0) {
        const int error = errno;
        close(descriptor);
        return KitFileFailOs(why, error);
    }
    if (!S_ISREG(info.st_mode)) {
        close(descriptor);
        return KitFileFailNotRegular(why, KindOf(info.st_mode));
    }
    file->descriptor = descriptor;
    file->size = static_cast<std::uint64_t>(info.st_size);
    file->modifiedNs = ModifiedNs(info);
    return true;
}

long long KitOsReadAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                      int* osError) {
    for (;;) {
        const ssize_t n = pread(file.descriptor, out, size, static_cast<off_t>(offset));
        if (n >= 0) return n;
        if (errno != EINTR) {
            *osError = errno;
            return -1;
        }
    }
}

bool KitOsFileUnchanged(const KitRegularFile& file) {
    struct stat after {};
    return fstat(file.descriptor, &after) == 0 && static_cast<std::uint64_t>(after.st_size) == file.size &&
           ModifiedNs(after) == file.modifiedNs;
}

void KitOsCloseFile(int descriptor) { close(descriptor); }

std::string KitOsErrorText(int osError) { return std::strerror(osError); }

bool KitOsErrorMeansMissing(int osError) { return osError == ENOENT || osError == ENOTDIR; }

bool KitFileHasHoles(const KitRegularFile& file) {
    // Where SEEK_HOLE is not supported the whole file counts as data.
    const off_t firstHole = lseek(file.descriptor, 0, SEEK_HOLE);
    return firstHole >= 0 && static_cast<std::uint64_t>(firstHole) < file.size;
}
