// What the safe reader asks of the operating system; one file per platform
// beside this. Paths are UTF-8 with '/' (or, on Windows, '\') as separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/file_read.h"

// Opens `osPath` for reading if it is a regular file and fills `file` (its
// descriptor, size and modification time, taken from the open file). A path
// that is no regular file is refused without being opened where the system
// can tell beforehand, since opening a device can do something.
bool KitOsOpenRegularFile(const char* osPath, KitRegularFile* file, KitFileError* why);

// Up to `size` bytes at `offset`: the count read, 0 at the end of the file, or
// -1 with the system's error code in `osError`.
long long KitOsReadAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                      int* osError);

// Whether the open file still has the size and modification time it was
// opened with.
bool KitOsFileUnchanged(const KitRegularFile& file);

void KitOsCloseFile(int descriptor);

// The system's error code in words, and whether it means "nothing there".
std::string KitOsErrorText(int osError);
bool KitOsErrorMeansMissing(int osError);

// For the platform files: fill `why` and return false.
bool KitFileFail(KitFileError* why, KitFileFault fault);
bool KitFileFailOs(KitFileError* why, int osError);
bool KitFileFailNotRegular(KitFileError* why, KitFileKind kind);
