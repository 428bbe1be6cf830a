// The default face through GDI: the font the system picks for a family is
// selected into a memory device context, and GetFontData hands over the
// bytes of its file for FreeType to read. Nothing is shipped with the bench.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "kit/font_lookup.h"
#include "kit/wide_windows.h"

namespace {

// The file's bytes for the face in use; kept until the lookup is let go.
std::vector<std::uint8_t> g_bytes;

constexpr DWORD Tag(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool ReadFontData(HDC dc, DWORD table, std::vector<std::uint8_t>* out) {
    const DWORD size = GetFontData(dc, table, 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return false;
    out->resize(size);
    return GetFontData(dc, table, 0, out->data(), size) == size;
}

// Which face of a collection is selected: the one whose table directory is
// the one GDI gives for the face alone.
long FaceInCollection(HDC dc, const std::vector<std::uint8_t>& collection) {
    std::uint8_t head[12];
    if (GetFontData(dc, 0, 0, head, sizeof head) != sizeof head || collection.size() < 12) return 0;
    const std::size_t directoryBytes = 12 + 16 * ((std::size_t{head[4]} << 8) | head[5]);
    std::vector<std::uint8_t> directory(directoryBytes);
    if (GetFontData(dc, 0, 0, directory.data(), static_cast<DWORD>(directoryBytes)) != directoryBytes) return 0;
    const std::uint32_t faces = BigEndian32(collection.data() + 8);
    for (std::uint32_t i = 0; i < faces && 12 + 4 * (i + 1) <= collection.size(); ++i) {
        const std::uint32_t at = BigEndian32(collection.data() + 12 + 4 * i);
        if (at + directoryBytes <= collection.size() &&
            std::memcmp(collection.data() + at, directory.data(), directoryBytes) == 0) {
            return static_cast<long>(i);
        }
    }
    return 0;
}

// The face GDI picks for `family` (empty: its choice of a fixed-pitch face);
// only an outline face, whose file GetFontData can hand over, will do. With
// `exact`, a substitute of another name is no match.
bool Pick(const wchar_t* family, bool exact, bool bold, KitFontFile* file) {
    LOGFONTW wanted{};
    wanted.lfHeight = -12;
    wanted.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    wanted.lfQuality = NONANTIALIASED_QUALITY;
    wanted.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);

    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    HFONT font = CreateFontIndirectW(&wanted);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    bool found = false;
    if (old != nullptr) {
        wchar_t chosen[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, chosen);
        const bool named = !exact || std::wcscmp(chosen, family) == 0 || std::wcscmp(chosen, L"MS Gothic") == 0;
        std::vector<std::uint8_t> bytes;
        long index = 0;
        if (named && ReadFontData(dc, Tag('t', 't', 'c', 'f'), &bytes)) {
            index = FaceInCollection(dc, bytes);
            found = true;
        } else if (named) {
            found = ReadFontData(dc, 0, &bytes);
        }
        if (found) {
            // The weight the face itself is cut in, from its OS/2 table: GDI
            // reports a bold weight for a regular face it would embolden.
            std::uint8_t weight[2] = {};
            const bool hasWeight = GetFontData(dc, Tag('O', 'S', '/', '2'), 4, weight, 2) == 2;
            g_bytes = std::move(bytes);
            file->path[0] = '\0';
            file->data = g_bytes.data();
            file->size = g_bytes.size();
            file->faceIndex = index;
            file->bold = hasWeight && ((weight[0] << 8) | weight[1]) >= FW_BOLD;
        }
        SelectObject(dc, old);
    }
    if (font != nullptr) DeleteObject(font);
    DeleteDC(dc);
    return found;
}

}  // namespace

bool KitFindDefaultFontFile(bool bold, KitFontFile* file) {
    const std::wstring preferred = KitWide(kKitPreferredFontFamily);
    return Pick(preferred.c_str(), true, bold, file) || Pick(L"", false, bold, file);
}

void KitReleaseFontLookup() { std::vector<std::uint8_t>().swap(g_bytes); }
