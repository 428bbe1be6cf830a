// Finding the kit's default face through the system: fontconfig names its
// file (font_lookup_posix.cpp), GDI hands over its bytes
// (font_lookup_windows.cpp).
#pragma once

#include <cstddef>

// The Japanese fixed-pitch gothic face the bench's layout was drawn for.
inline constexpr const char* kKitPreferredFontFamily = "ＭＳ ゴシック";

struct KitFontFile {
    char path[4096];          // the font file, when `data` is null
    const void* data;         // else the file's bytes, kept until KitReleaseFontLookup
    std::size_t size;
    long faceIndex;  // the face's index inside the file
    bool bold;       // the face itself is of bold weight
};

// Finds the default face in its regular or, with `bold`, its bold weight:
// the preferred family when the system really has it, else the system's
// monospace face. A family without a bold cut answers with its regular face
// and `bold` false. Returns false when no face is found or the path does not
// fit.
bool KitFindDefaultFontFile(bool bold, KitFontFile* file);

// Lets the system's font lookup go (and the bytes it handed over) once no
// face is wanted any more; the next lookup starts it again.
void KitReleaseFontLookup();
