// The safe reader's rules, shared by every platform; the operating system's
// part (opening, reading at an offset, telling a rewrite) is in
// file_read_posix.cpp and file_read_windows.cpp.
#include "kit/file_read.h"

#include "kit/file_read_os.h"

namespace {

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
        int osError = 0;
        const long long n = KitOsReadAt(file, got, bytes->data() + got, bytes->size() - got, &osError);
        if (n < 0) {
            bytes->clear();
            return KitFileFailOs(why, osError);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Rewritten in place at the same size shows in the modification time.
    if (got != file.size || !KitOsFileUnchanged(file)) {
        bytes->clear();
        return KitFileFail(why, KitFileFault::kChanged);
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

bool KitFileFail(KitFileError* why, KitFileFault fault) {
    *why = KitFileError{};
    why->fault = fault;
    return false;
}

bool KitFileFailOs(KitFileError* why, int osError) {
    KitFileFail(why, KitOsErrorMeansMissing(osError) ? KitFileFault::kMissing : KitFileFault::kUnreadable);
    why->osError = osError;
    return false;
}

bool KitFileFailNotRegular(KitFileError* why, KitFileKind kind) {
    KitFileFail(why, KitFileFault::kNotRegular);
    why->kind = kind;
    return false;
}

std::string KitFileErrorText(const KitFileError& error) {
    switch (error.fault) {
        case KitFileFault::kNone: return "was read";
        case KitFileFault::kMissing: return "does not exist";
        case KitFileFault::kNotRegular: return KindText(error.kind);
        case KitFileFault::kTooLarge:
            return "is " + Grouped(error.size) + " bytes, more than the " + Amount(error.limit) +
                   " allowed";
        case KitFileFault::kUnreadable: return "cannot be read (" + KitOsErrorText(error.osError) + ")";
        case KitFileFault::kChanged: return "changed while it was read (still being written?)";
    }
    return "cannot be read";
}

bool KitOpenRegularFile(const char* osPath, std::uint64_t maxBytes, KitRegularFile* file,
                        KitFileError* why) {
    *file = KitRegularFile{};
    if (!KitOsOpenRegularFile(osPath, file, why)) return false;
    if (file->size > maxBytes) {
        const std::uint64_t size = file->size;
        KitCloseFile(file);
        KitFileFail(why, KitFileFault::kTooLarge);
        why->size = size;
        why->limit = maxBytes;
        return false;
    }
    *why = KitFileError{};
    return true;
}

bool KitReadFileAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                   KitFileError* why) {
    auto* to = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < size) {
        int osError = 0;
        const long long n = KitOsReadAt(file, offset + got, to + got, size - got, &osError);
        if (n < 0) return KitFileFailOs(why, osError);
        if (n == 0) return KitFileFail(why, KitFileFault::kChanged);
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
    if (file->descriptor >= 0) KitOsCloseFile(file->descriptor);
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
