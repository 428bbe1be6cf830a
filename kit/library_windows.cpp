#include <windows.h>

#include <vector>

#include "kit/os.h"
#include "kit/wide_windows.h"

namespace {

HMODULE ModuleHolding(const void* address) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
}

}  // namespace

std::string KitModuleFileName(HMODULE module) {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return "";
        if (n < name.size()) return KitNarrow(std::wstring_view(name.data(), n));
        name.resize(name.size() * 2);  // cut short: the name is longer
    }
}

void* KitLoadLibrary(const std::string& path, std::string* why) {
    if (path.empty()) {
        *why = "no path";
        return nullptr;
    }
    // A failed load says why here, never in a dialog box of the system's.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::wstring given = KitWide(path);
    HMODULE library = LoadLibraryW(given.c_str());
    if (library == nullptr) {
        const DWORD error = GetLastError();
        // A path beyond the classic limit loads only in its long form.
        const std::wstring longForm = KitWindowsPath(path);
        if (longForm != given) library = LoadLibraryW(longForm.c_str());
        if (library == nullptr) *why = KitWindowsErrorText(error);
    }
    return library;
}

void* KitFindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void KitReleaseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string KitLibraryFileHolding(const void* address) {
    HMODULE module = ModuleHolding(address);
    return module != nullptr ? KitModuleFileName(module) : "";
}

int KitLibraryHolds(void* library, const void* address) {
    HMODULE module = ModuleHolding(address);
    if (module == nullptr) return -1;
    return module == static_cast<HMODULE>(library) ? 1 : 0;
}
