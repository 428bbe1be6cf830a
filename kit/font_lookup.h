// Finding the file of the kit's default face through fontconfig.
#pragma once

// The Japanese fixed-pitch gothic face the bench's layout was drawn for.
inline constexpr const char* kKitPreferredFontFamily = "ＭＳ ゴシック";

struct KitFontFile {
    char path[4096];
    long faceIndex;  // the face's index inside the file
    bool bold;       // the face itself is of bold weight
};

// Finds the default face in its regular or, with `bold`, its bold weight:
// the preferred family when fontconfig really has it, else the system's
// monospace face. A family without a bold cut answers with its regular face
// and `bold` false. Returns false when no face is found or the path does not
// fit.
bool KitFindDefaultFontFile(bool bold, KitFontFile* file);

// Lets fontconfig go once no face is wanted any more; the next lookup starts
// it again.
void KitReleaseFontLookup();
