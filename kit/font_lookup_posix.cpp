#include "kit/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

bool g_fontconfigStarted = false;

// fontconfig always answers a match with its nearest face, so a family we ask
// for by name counts as found only when the match carries that name itself.
bool HasFamily(FcPattern* match, const char* family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (std::strcmp(reinterpret_cast<const char*>(value), family) == 0) return true;
    }
    return false;
}

// Runs one query; hands back the match, or null. The caller destroys it.
FcPattern* Match(const char* family, bool wantMono, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (wantMono) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (result != FcResultMatch && match != nullptr) {
        FcPatternDestroy(match);
        return nullptr;
    }
    return match;
}

bool CopyFile(FcPattern* match, KitFontFile* out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return false;
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(file));
    if (length >= sizeof out->path) return false;
    std::memcpy(out->path, file, length + 1);
    out->data = nullptr;
    out->size = 0;
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    out->faceIndex = index;
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) != FcResultMatch) {
        weight = FC_WEIGHT_REGULAR;
    }
    out->bold = weight >= FC_WEIGHT_BOLD;
    return true;
}

}  // namespace

bool KitFindDefaultFontFile(bool bold, KitFontFile* file) {
    if (!g_fontconfigStarted) {
        if (!FcInit()) return false;
        g_fontconfigStarted = true;
    }

    bool found = false;
    if (FcPattern* match = Match(kKitPreferredFontFamily, false, bold)) {
        if (HasFamily(match, kKitPreferredFontFamily)) found = CopyFile(match, file);
        FcPatternDestroy(match);
    }
    if (found) return true;

    // fontconfig's "monospace" is the face the rest of the desktop uses. On a
    // system without any fixed-pitch face it names a proportional one, which
    // still serves: the glyphs are set on one common advance.
    if (FcPattern* match = Match("monospace", true, bold)) {
        found = CopyFile(match, file);
        FcPatternDestroy(match);
    }
    return found;
}

void KitReleaseFontLookup() {
    // Only the kit uses fontconfig, so its whole configuration can go; kept
    // for the process, part of it would look lost to a leak checker.
    if (!g_fontconfigStarted) return;
    FcFini();
    g_fontconfigStarted = false;
}
