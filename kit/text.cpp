// Formatted text in the default face, copied glyph by glyph from the atlas
// into the frame. Nothing here allocates: the text is formatted into one
// static buffer and the glyphs were rendered when the face was built.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "kit/font_atlas.h"
#include "kit/kit_internal.h"

namespace {

constexpr int kTextBufferSize = 2048;
// A byte the atlas has no glyph for (control codes, anything past ASCII)
// still takes its place in the line, so the reader sees something was there.
constexpr int kReplacementGlyph = '?';

int GlyphIndex(unsigned char byte) {
    const int ch = (byte < kKitFirstGlyph || byte > kKitLastGlyph) ? kReplacementGlyph : byte;
    return ch - kKitFirstGlyph;
}

void DrawLine(const KitGlyphAtlas* atlas, int x, int y, std::uint32_t colour, const char* text,
              int length) {
    // Rows of the cell that land on the frame; 64-bit so no position overflows.
    const long long top = y;
    const long long firstRow = top < 0 ? -top : 0;
    const long long endRow = std::min<long long>(atlas->cellHeight, kKitScreenHeight - top);
    if (firstRow >= endRow) return;

    std::uint32_t* frame = KitFrame();
    long long pen = x;
    for (int i = 0; i < length; ++i, pen += atlas->advance) {
        if (pen - atlas->stride >= kKitScreenWidth) break;  // the rest lies right of the frame
        const int glyph = GlyphIndex(static_cast<unsigned char>(text[i]));
        const KitGlyph& metrics = atlas->glyphs[glyph];
        const long long left = pen + metrics.left;
        const long long firstColumn = left < 0 ? -left : 0;
        const long long endColumn = std::min<long long>(metrics.width, kKitScreenWidth - left);
        if (firstColumn >= endColumn) continue;

        const std::uint8_t* bitmap = KitGlyphBitmap(atlas, glyph);
        for (long long row = firstRow; row < endRow; ++row) {
            const std::uint8_t* source = bitmap + row * atlas->stride;
            std::uint32_t* target = frame + (top + row) * kKitScreenWidth + left;
            for (long long column = firstColumn; column < endColumn; ++column) {
                if (source[column] != 0) target[column] = colour;
            }
        }
    }
}

}  // namespace

int KitDrawText(int x, int y, KitColour colour, const char* format, ...) {
    static char buffer[kTextBufferSize];
    if (format == nullptr) return -1;

    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written < 0) return -1;
    if (written == 0) return 0;
    // vsnprintf reports the length it wanted; the buffer holds at most 2047.
    const int length = written < kTextBufferSize ? written : kTextBufferSize - 1;

    const KitGlyphAtlas* atlas = KitCurrentGlyphAtlas();
    if (atlas == nullptr) return -1;
    DrawLine(atlas, x, y, colour & 0x00FFFFFFu, buffer, length);
    return 0;
}
