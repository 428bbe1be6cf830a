#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include "kit/file_read_os.h"
#include "kit/wide_windows.h"

namespace {

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// 100-nanosecond ticks, as Windows keeps them.
std::int64_t ModifiedNs(const BY_HANDLE_FILE_INFORMATION& info) {
    const auto ticks = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                       info.ftLastWriteTime.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

KitFileKind KindOf(HANDLE handle) {
    switch (GetFileType(handle)) {
        case FILE_TYPE_CHAR: return KitFileKind::kCharacterDevice;
        case FILE_TYPE_PIPE: return KitFileKind::kNamedPipe;
        default: return KitFileKind::kOther;
    }
}

}  // namespace

bool KitOsOpenRegularFile(const char* osPath, KitRegularFile* file, KitFileError* why) {
    const std::wstring path = KitWindowsPath(osPath);
    // A look before opening: a folder is refused by name. Devices ("NUL",
    // "COM1", "\\.\pipe\...") show only once open, and opening them for
    // reading has no lasting effect.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return KitFileFailNotRegular(why, KitFileKind::kDirectory);
    }
    // Others may read, write and even rename or delete the file meanwhile, as
    // they could on Linux: a change shows when the read is checked.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return KitFileFailOs(why, static_cast<int>(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        const KitFileKind kind = KindOf(handle);
        CloseHandle(handle);
        return KitFileFailNotRegular(why, kind);
    }
    if (!GetFileInformationByHandle(handle, &info)) {
        const auto error = static_cast<int>(GetLastError());
        CloseHandle(handle);
        return KitFileFailOs(why, error);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return KitFileFailNotRegular(why, KitFileKind::kDirectory);
    }
    // A C runtime descriptor, so the record looks the same on every platform;
    // it owns the handle from here on. Binary: the bytes as they are.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return KitFileFailOs(why, ERROR_TOO_MANY_OPEN_FILES);
    }
    file->descriptor = descriptor;
    file->size = SizeOf(info);
    file->modifiedNs = ModifiedNs(info);
    return true;
}

long long KitOsReadAt(const KitRegularFile& file, std::uint64_t offset, void* out, std::size_t size,
                      int* osError) {
    // One call reads at most 2 GiB; the caller asks again for the rest.
    const DWORD ask = size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(HandleOf(file.descriptor), out, ask, &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        *osError = static_cast<int>(error);
        return -1;
    }
    return got;
}

bool KitOsFileUnchanged(const KitRegularFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(HandleOf(file.descriptor), &info) && SizeOf(info) == file.size &&
           ModifiedNs(info) == file.modifiedNs;
}

void KitOsCloseFile(int descriptor) { _close(descriptor); }

std::string KitOsErrorText(int osError) { return KitWindowsErrorText(static_cast<DWORD>(osError)); }

bool KitOsErrorMeansMissing(int osError) {
    return osError == ERROR_FILE_NOT_FOUND || osError == ERROR_PATH_NOT_FOUND || osError == ERROR_BAD_NETPATH;
}

bool KitFileHasHoles(const KitRegularFile& file) {
    const HANDLE handle = HandleOf(file.descriptor);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) {
        return false;
    }
    // Marked sparse, and less disk kept for it than its size: it has holes.
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           standard.AllocationSize.QuadPart < standard.EndOfFile.QuadPart;
}
