// Reading a file that someone else named, safely: only a regular file (a link
// to one included), never more bytes than the caller takes, never waiting on
// a named pipe or a device, and never a file half rewritten while it was
// read. Every refusal says why, in a form a caller can test and in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class KitFileFault : std::uint8_t {
    kNone,
    kMissing,     // nothing at the path (or a folder on the way is missing)
    kNotRegular,  // a folder, a named pipe, a device or a socket
    kTooLarge,    // more bytes than the caller takes
    kUnreadable,  // there, but it cannot be opened or read (permissions, I/O)
    kChanged,     // it grew, shrank or was rewritten while it was read
};

// What the path is, for kNotRegular.
enum class KitFileKind : std::uint8_t {
    kRegular,
    kDirectory,
    kNamedPipe,
    kCharacterDevice,
    kBlockDevice,
    kSocket,
    kOther,
};

struct KitFileError {
    KitFileFault fault = KitFileFault::kNone;
    KitFileKind kind = KitFileKind::kRegular;  // for kNotRegular
    int osError = 0;                           // errno (Windows: GetLastError), for kMissing and kUnreadable
    std::uint64_t size = 0;                    // the file's size, for kTooLarge
    std::uint64_t limit = 0;                   // the most the caller takes, for kTooLarge
};

// The reason in words, to follow the file's name and a colon: "does not
// exist", "is a directory, not a file", "is a named pipe, not a file",
// "is 300 MiB, larger than the 256 MiB allowed", "cannot be read (Permission
// denied)", "changed while it was read (still being written?)".
std::string KitFileErrorText(const KitFileError& error);

// A regular file opened for reading, its size and modification time taken
// from the open descriptor, so nothing can be swapped in after the check.
// For readers that look at a file's head, or check it whole in pieces,
// before they take it into memory.
struct KitRegularFile {
    int descriptor = -1;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// Opens `osPath` if it is a regular file of at most `maxBytes` bytes. Paths
// that are no regular file are refused without being opened, so opening a
// device has no effect on it. The file must be closed with KitCloseFile.
bool KitOpenRegularFile(const char* osPath, std::uint64_t maxBytes, KitRegularFile* file,
                        KitFileError* why);

// Exactly `size` bytes from `offset`. A file that has become shorter than
// that is kChanged.
bool KitReadFileAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                   KitFileError* why);

// The whole file, which must still be the size it was when it was opened and
// unmodified since.
bool KitReadOpenFile(const KitRegularFile& file, std::vector<std::uint8_t>* bytes, KitFileError* why);
bool KitReadOpenFile(const KitRegularFile& file, std::vector<char>* bytes, KitFileError* why);

void KitCloseFile(KitRegularFile* file);

// Whether the open file is sparse, with holes no disk space is kept for:
// rewriting it would turn every hole into real disk blocks.
bool KitFileHasHoles(const KitRegularFile& file);

// Opens, reads whole and closes: the file's bytes, or false and why. An empty
// regular file is read as no bytes; whether that is acceptable is the
// caller's to say.
bool KitReadRegularFile(const char* osPath, std::uint64_t maxBytes, std::vector<std::uint8_t>* bytes,
                        KitFileError* why);
bool KitReadRegularFile(const char* osPath, std::uint64_t maxBytes, std::vector<char>* bytes,
                        KitFileError* why);
