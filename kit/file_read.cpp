#include "kit/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool Fail(KitFileError* why, KitFileFault fault) {
    *why = KitFileError{};
    why->fault = fault;
    return false;
}

bool FailOs(KitFileError* why, int osError) {
    const bool missing = osError == ENOENT || osError == ENOTDIR;
    Fail(why, missing ? KitFileFault::kMissing : KitFileFault::kUnreadable);
    why->osError = osError;
    return false;
}

bool FailNotRegular(KitFileError* why, mode_t mode) {
    Fail(why, KitFileFault::kNotRegular);
    why->kind = KindOf(mode);
    return false;
}

std::int64_t ModifiedNs(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// "268,435,457"
std::string Grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// A limit in the unit it was chosen in: "256 MiB", "24 MiB", "64 KiB".
std::string Amount(std::uint64_t bytes) {
    static const char* const kUnits[] = {"GiB", "MiB", "KiB"};
    int shift = 30;
    for (const char* unit : kUnits) {
        if (bytes >= (std::uint64_t{1} << shift) && bytes % (std::uint64_t{1} << shift) == 0) {
            return std::to_string(bytes >> shift) + " " + unit;
        }
        shift -= 10;
    }
    return Grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
}

const char* KindText(KitFileKind kind) {
    switch (kind) {
        case KitFileKind::kDirectory: return "is a directory, not a file";
        case KitFileKind::kNamedPipe: return "is a named pipe, not a file";
        case KitFileKind::kCharacterDevice: return "is a device, not a file";
        case KitFileKind::kBlockDevice: return "is a disk device, not a file";
        case KitFileKind::kSocket: return "is a socket, not a file";
        case KitFileKind::kRegular:
        case KitFileKind::kOther: break;
    }
    return "is not a regular file";
}

// One byte more than the file's size is asked for: a file that grew since
// it was opened is seen growing and refused rather than read in part.
template <class Byte>
bool ReadWhole(const KitRegularFile& file, std::vector<Byte>* bytes, KitFileError* why) {
    bytes->assign(static_cast<std::size_t>(file.size) + 1, Byte{});
    std::size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = pread(file.descriptor, bytes->data() + got, bytes->size() - got,
                                static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            bytes->clear();
            return FailOs(why, error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Rewritten in place at the same size shows in the modification time.
    struct stat after {};
    const bool same = got == file.size && fstat(file.descriptor, &after) == 0 &&
                      static_cast<std::uint64_t>(after.st_size) == file.size &&
                      ModifiedNs(after) == file.modifiedNs;
    if (!same) {
        bytes->clear();
        return Fail(why, KitFileFault::kChanged);
    }
    bytes->pop_back();
    *why = KitFileError{};
    return true;
}

template <class Byte>
bool ReadFile(const char* osPath, std::uint64_t maxBytes, std::vector<Byte>* bytes, KitFileError* why) {
    KitRegularFile file;
    if (!KitOpenRegularFile(osPath, maxBytes, &file, why)) return false;
    const bool read = ReadWhole(file, bytes, why);
    KitCloseFile(&file);
    return read;
}

}  // namespace

std::string KitFileErrorText(const KitFileError& error) {
    switch (error.fault) {
        case KitFileFault::kNone: return "was read";
        case KitFileFault::kMissing: return "does not exist";
        case KitFileFault::kNotRegular: return KindText(error.kind);
        case KitFileFault::kTooLarge:
            return "is " + Grouped(error.size) + " bytes, more than the " + Amount(error.limit) +
                   " allowed";
        case KitFileFault::kUnreadable:
            return std::string("cannot be read (") + std::strerror(error.osError) + ")";
        case KitFileFault::kChanged: return "changed while it was read (still being written?)";
    }
    return "cannot be read";
}

bool KitOpenRegularFile(const char* osPath, std::uint64_t maxBytes, KitRegularFile* file,
                        KitFileError* why) {
    *file = KitRegularFile{};
    // A look before opening: opening a device can do something (a tape
    // rewinds, a terminal becomes ours), and none of them is a file anyway.
    struct stat info {};
    if (stat(osPath, &info) != 0) return FailOs(why, errno);
    if (!S_ISREG(info.st_mode)) return FailNotRegular(why, info.st_mode);

    // O_NONBLOCK: should a named pipe be put at the path after the look, an
    // ordinary open would wait for a writer forever. It changes nothing for
    // a regular file. The type and size that count are the opened file's.
    const int descriptor = open(osPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return FailOs(why, errno);
    if (fstat(descriptor, &info) != 0) {
        const int error = errno;
        close(descriptor);
        return FailOs(why, error);
    }
    if (!S_ISREG(info.st_mode)) {
        close(descriptor);
        return FailNotRegular(why, info.st_mode);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) {
        close(descriptor);
        Fail(why, KitFileFault::kTooLarge);
        why->size = size;
        why->limit = maxBytes;
        return false;
    }
    file->descriptor = descriptor;
    file->size = size;
    file->modifiedNs = ModifiedNs(info);
    *why = KitFileError{};
    return true;
}

bool KitReadFileAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                   KitFileError* why) {
    auto* to = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(file.descriptor, to + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailOs(why, errno);
        if (n == 0) return Fail(why, KitFileFault::kChanged);
        got += static_cast<std::size_t>(n);
    }
    *why = KitFileError{};
    return true;
}

bool KitReadOpenFile(const KitRegularFile& file, std::vector<std::uint8_t>* bytes, KitFileError* why) {
    return ReadWhole(file, bytes, why);
}

bool KitReadOpenFile(const KitRegularFile& file, std::vector<char>* bytes, KitFileError* why) {
    return ReadWhole(file, bytes, why);
}

void KitCloseFile(KitRegularFile* file) {
    if (file->descriptor >= 0) close(file->descriptor);
    *file = KitRegularFile{};
}

bool KitReadRegularFile(const char* osPath, std::uint64_t maxBytes, std::vector<std::uint8_t>* bytes,
                        KitFileError* why) {
    return ReadFile(osPath, maxBytes, bytes, why);
}

bool KitReadRegularFile(const char* osPath, std::uint64_t maxBytes, std::vector<char>* bytes,
                        KitFileError* why) {
    return ReadFile(osPath, maxBytes, bytes, why);
}
