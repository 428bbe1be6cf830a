#include <windows.h>

#include <string>
#include <vector>

#include "kit/file_replace.h"
#include "kit/wide_windows.h"

namespace {

// The file a link (a reparse point) leads to, as the system names it.
bool FollowLink(const std::wstring& path, std::wstring* target) {
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;  // dangling, looping or unreadable
    std::vector<wchar_t> name(MAX_PATH);
    DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (n >= name.size()) {
        name.resize(n + 1);
        n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (n == 0 || n >= name.size()) return false;
    target->assign(name.data(), n);
    return true;
}

bool WriteAll(HANDLE file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t left = data.size() - done;
        const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data.data() + done, ask, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// A new file of a name no one else uses, beside the target.
HANDLE CreateTemporary(const std::wstring& folder, const std::wstring& base, std::wstring* name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        swprintf(suffix, 32, L".%lx.%x.tmp", GetCurrentProcessId(), GetTickCount() + attempt);
        *name = folder + L"." + base + suffix;
        const HANDLE file = CreateFileW(KitWindowsPath(KitNarrow(*name)).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool KitFindReplaceTarget(const char* path, KitReplaceTarget* target) {
    *target = KitReplaceTarget{};
    target->path = path;
    if (target->path.empty() || target->path.back() == '\\' || target->path.back() == '/') return false;
    std::wstring wide = KitWindowsPath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only a missing file is made; a missing folder is an error.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        std::wstring followed;
        if (!FollowLink(wide, &followed)) return false;
        target->path = KitNarrow(followed);
        wide = followed;
        attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    target->exists = true;
    return true;
}

bool KitReplaceFile(const KitReplaceTarget& target, const std::string& contents) {
    const std::wstring path = KitWide(target.path);
    const std::size_t separator = path.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
    const std::wstring base = separator == std::wstring::npos ? path : path.substr(separator + 1);

    std::wstring tempName;
    const HANDLE temp = CreateTemporary(folder, base, &tempName);
    if (temp == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(temp, contents) && FlushFileBuffers(temp);
    ok = CloseHandle(temp) && ok;
    const std::wstring from = KitWindowsPath(KitNarrow(tempName));
    const std::wstring to = KitWindowsPath(target.path);
    if (ok && target.exists) {
        // The attributes a person sets (hidden, for one) go with the file,
        // whichever way it is swapped in.
        constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD old = GetFileAttributesW(to.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & kKept) != 0) SetFileAttributesW(from.c_str(), old & kKept);
        // The old file's access rules and creation time carry over to the
        // new contents. Where the file system cannot do that, a plain move
        // over it still swaps the file in one step.
        ok = ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) ||
             MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else if (ok) {
        ok = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) DeleteFileW(from.c_str());
    return ok;
}
