// The default face as the text drawing sees it: every printable ASCII glyph
// rendered once, without anti-aliasing, into a table of coverage cells, so
// that drawing a string only copies bytes and never allocates.
#pragma once

#include <cstdint>

constexpr int kKitFirstGlyph = 32;   // ' '
constexpr int kKitLastGlyph = 126;   // '~'
constexpr int kKitGlyphCount = kKitLastGlyph - kKitFirstGlyph + 1;

struct KitGlyph {
    int left;   // column of the bitmap's first pixel, relative to the pen
    int width;  // columns of the bitmap that hold pixels (<= stride)
};

struct KitGlyphAtlas {
    int cellHeight;  // rows of every glyph bitmap; the face's line height
    int advance;     // the one horizontal step between characters
    int stride;      // bytes per bitmap row
    KitGlyph glyphs[kKitGlyphCount];
    // kKitGlyphCount bitmaps of cellHeight rows by stride bytes, 1 where the
    // glyph covers the pixel and 0 elsewhere.
    const std::uint8_t* coverage;
};

// The face for the current size and thickness, built now when either has
// changed since the last build. Null when no face could be built; then text
// draws nothing until a setting changes.
const KitGlyphAtlas* KitCurrentGlyphAtlas();

inline const std::uint8_t* KitGlyphBitmap(const KitGlyphAtlas* atlas, int glyph) {
    return atlas->coverage + static_cast<long>(glyph) * atlas->cellHeight * atlas->stride;
}
