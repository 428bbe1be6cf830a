#include "kit/wide_windows.h"

#include <vector>

#include "kit/utf16.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring KitWide(std::string_view utf8) {
    const std::u16string units = KitUtf16FromUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string KitNarrow(std::wstring_view wide) {
    return KitUtf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring KitWindowsPath(std::string_view utf8Path) {
    std::wstring path = KitWide(utf8Path);
    // Room for a folder's "\8.3name" within the classic limit, as Windows reckons.
    constexpr std::size_t kClassicLimit = MAX_PATH - 12;
    if (path.size() < kClassicLimit || path.starts_with(L"\\\\?\\")) return path;
    std::vector<wchar_t> full(path.size() + MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;  // the open then fails and says why
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n + 1);
    }
    std::wstring absolute(full.begin(), full.end());
    if (absolute.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::string KitWindowsErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n > 0 ? KitNarrow(std::wstring_view(text, n)) : "";
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.')) {
        words.pop_back();
    }
    return words.empty() ? "error " + std::to_string(error) : words;
}
