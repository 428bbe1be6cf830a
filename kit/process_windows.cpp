#include <windows.h>

#include <cstdio>
#include <vector>

#include "kit/command_line.h"
#include "kit/os.h"
#include "kit/utf16.h"
#include "kit/wide_windows.h"

namespace {

// The console of the program that started this one, once attached.
HANDLE g_console = INVALID_HANDLE_VALUE;

bool IsUsable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool KitCommandLineText(std::string* afterName) {
    const wchar_t* line = GetCommandLineW();
    const std::wstring_view whole = line != nullptr ? line : L"";
    *afterName = KitUtf8FromUtf16(
        KitTextAfterProgramName(std::u16string_view(reinterpret_cast<const char16_t*>(whole.data()), whole.size())));
    return true;
}

char KitPathSeparator() { return '\\'; }

std::string KitCurrentDirectory() {
    std::vector<wchar_t> dir(MAX_PATH);
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
        if (n == 0) return ".";
        if (n < dir.size()) return KitNarrow(std::wstring_view(dir.data(), n));
        dir.resize(n);  // n counts the terminating zero it needs room for
    }
}

std::string KitProgramDirectory() {
    const std::string self = KitModuleFileName(nullptr);
    const std::size_t separator = self.find_last_of("\\/");
    return separator == std::string::npos ? "." : self.substr(0, separator);
}

void KitUseParentConsole() {
    // A program built for the desktop gets no console: stderr is there only
    // when whoever started it redirected it. Started from a console window,
    // it writes to that window.
    if (IsUsable(GetStdHandle(STD_ERROR_HANDLE)) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    g_console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (g_console == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_ERROR_HANDLE, g_console);
    std::freopen("CONOUT$", "w", stderr);
    // `veldrake.exe --version` answers there too, unless stdout is redirected.
    if (!IsUsable(GetStdHandle(STD_OUTPUT_HANDLE))) {
        SetStdHandle(STD_OUTPUT_HANDLE, g_console);
        std::freopen("CONOUT$", "w", stdout);
    }
}

void KitReportFailure(const std::string& line) {
    if (g_console != INVALID_HANDLE_VALUE) {
        // In the console's own characters, whatever its code page.
        const std::wstring text = KitWide(line + "\r\n");
        DWORD written = 0;
        std::fflush(stderr);
        WriteConsoleW(g_console, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (IsUsable(GetStdHandle(STD_ERROR_HANDLE))) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        return;
    }
    MessageBoxW(nullptr, KitWide(line).c_str(), L"Veldrake", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
