// The kit's default face: its settings, building it into a glyph atlas, and
// releasing it.
//
// Thickness follows a weight of 100 per step, as the bench's callers expect;
// from 7 (weight 700, bold) up the family's bold cut is used, below that its
// regular one. No thin cut is looked for: at twelve pixels without
// anti-aliasing a regular stroke is already one pixel wide.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

#include "kit/font_atlas.h"
#include "kit/font_lookup.h"
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

constexpr int kDefaultSize = 12;
constexpr int kDefaultThickness = 1;
// A cell taller than the frame shows nothing more; the cap also keeps the
// atlas of a wild size within a few megabytes.
constexpr int kMinSize = 1;
constexpr int kMaxSize = kKitScreenHeight;
constexpr int kBoldThickness = 7;

// What the face is built from. Thickness is kept as the weight it selects, so
// two thicknesses that give the same face do not rebuild it.
struct FaceKey {
    int size;
    bool bold;
    bool operator==(const FaceKey&) const = default;
};

struct FontState {
    FaceKey wanted{kDefaultSize, false};
    bool attempted = false;  // a build ran for `built`, successful or not
    FaceKey built{};
    bool ready = false;      // `atlas` holds the face for `built`
    KitGlyphAtlas atlas{};
    std::vector<std::uint8_t> coverage;
    bool ttfStartedHere = false;
    int builds = 0;
};

FontState g_font;

bool StartTtf() {
    if (TTF_WasInit() > 0) return true;
    if (TTF_Init() != 0) return false;
    g_font.ttfStartedHere = true;
    return true;
}

// The largest face whose line height still fits in `size` pixels; the
// smallest one tried when even that is taller. Whole point sizes step too
// coarsely (a face may jump from 11 to 13 pixels), so the point size stays
// `size` and the resolution is what is searched, in steps of size / 72 pixels.
void FitToCell(TTF_Font* font, int size) {
    constexpr int kTypographicDpi = 72;
    int low = 1;
    int high = 3 * kTypographicDpi;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        const auto dpi = static_cast<unsigned>(middle);
        if (TTF_SetFontSizeDPI(font, size, dpi, dpi) == 0 && TTF_FontHeight(font) <= size) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    TTF_SetFontSizeDPI(font, size, static_cast<unsigned>(low), static_cast<unsigned>(low));
}

// Copies one glyph's rendered pixels into its atlas cell. The surface puts
// the pen at its left edge unless the glyph reaches left of the pen, and the
// baseline at the face's ascent unless the glyph rises above it.
void CopyGlyph(TTF_Font* font, int ch, SDL_Surface* surface, KitGlyph* glyph,
               std::uint8_t* cell, int stride, int cellHeight) {
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    TTF_GlyphMetrics32(font, static_cast<Uint32>(ch), &minX, &maxX, &minY, &maxY, &advance);
    const int xStart = minX < 0 ? -minX : 0;
    const int yStart = std::max(0, maxY - TTF_FontAscent(font));
    glyph->left = -xStart;
    glyph->width = std::min(surface->w, stride);

    if (SDL_LockSurface(surface) != 0) return;
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (int row = 0; row < cellHeight; ++row) {
        const int sourceRow = row + yStart;
        if (sourceRow >= surface->h) break;
        const std::uint8_t* source = pixels + static_cast<long>(sourceRow) * surface->pitch;
        // Palette index 0 is the background of a solid rendering.
        for (int column = 0; column < glyph->width; ++column) {
            cell[row * stride + column] = source[column] != 0 ? 1 : 0;
        }
    }
    SDL_UnlockSurface(surface);
}

bool BuildAtlas(TTF_Font* font) {
    const SDL_Color ink{255, 255, 255, 255};
    SDL_Surface* surfaces[kKitGlyphCount] = {};
    int advance = 0;
    int stride = 1;
    for (int i = 0; i < kKitGlyphCount; ++i) {
        const int ch = kKitFirstGlyph + i;
        int glyphAdvance = 0;
        if (TTF_GlyphMetrics32(font, static_cast<Uint32>(ch), nullptr, nullptr, nullptr, nullptr,
                               &glyphAdvance) == 0) {
            advance = std::max(advance, glyphAdvance);
        }
        SDL_Surface* surface = TTF_RenderGlyph32_Solid(font, static_cast<Uint32>(ch), ink);
        // Only an 8-bit surface has the one-byte-per-pixel layout read below.
        if (surface != nullptr && surface->format->BytesPerPixel != 1) {
            SDL_FreeSurface(surface);
            surface = nullptr;
        }
        surfaces[i] = surface;
        if (surface != nullptr) stride = std::max(stride, surface->w);
    }

    const int cellHeight = std::max(1, TTF_FontHeight(font));
    g_font.coverage.assign(static_cast<std::size_t>(kKitGlyphCount) * cellHeight * stride, 0);
    KitGlyphAtlas& atlas = g_font.atlas;
    atlas.cellHeight = cellHeight;
    atlas.advance = std::max(1, advance);
    atlas.stride = stride;
    atlas.coverage = g_font.coverage.data();
    for (int i = 0; i < kKitGlyphCount; ++i) {
        atlas.glyphs[i] = KitGlyph{0, 0};
        if (surfaces[i] == nullptr) continue;
        const std::size_t offset = static_cast<std::size_t>(i) * cellHeight * stride;
        std::uint8_t* cell = g_font.coverage.data() + offset;
        CopyGlyph(font, kKitFirstGlyph + i, surfaces[i], &atlas.glyphs[i], cell, stride,
                  cellHeight);
        SDL_FreeSurface(surfaces[i]);
    }
    return advance > 0;
}

bool BuildFace(FaceKey key) {
    if (!StartTtf()) return false;
    static KitFontFile file;  // a 4 KiB path, kept off the stack
    if (!KitFindDefaultFontFile(key.bold, &file)) return false;
    TTF_Font* font = file.data != nullptr
                         ? TTF_OpenFontIndexRW(SDL_RWFromConstMem(file.data, static_cast<int>(file.size)), 1,
                                               key.size, file.faceIndex)
                         : TTF_OpenFontIndex(file.path, key.size, file.faceIndex);
    if (font == nullptr) return false;
    FitToCell(font, key.size);
    // After the size: changing the size puts style, hinting and kerning back
    // to the face's own. Mono hinting snaps the outlines for one-bit pixels.
    // A family without a bold cut is emboldened by the renderer instead.
    TTF_SetFontStyle(font, key.bold && !file.bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    TTF_SetFontKerning(font, 0);
    const bool built = BuildAtlas(font);
    TTF_CloseFont(font);
    return built;
}

void DropAtlas() {
    g_font.ready = false;
    g_font.attempted = false;
    g_font.atlas = KitGlyphAtlas{};
    std::vector<std::uint8_t>().swap(g_font.coverage);
}

}  // namespace

void KitSetFontSize(int size) { g_font.wanted.size = std::clamp(size, kMinSize, kMaxSize); }

void KitSetFontThickness(int thickness) { g_font.wanted.bold = thickness >= kBoldThickness; }

const KitGlyphAtlas* KitCurrentGlyphAtlas() {
    if (g_font.attempted && g_font.built == g_font.wanted) {
        return g_font.ready ? &g_font.atlas : nullptr;
    }
    DropAtlas();
    ++g_font.builds;
    g_font.attempted = true;
    g_font.built = g_font.wanted;
    g_font.ready = BuildFace(g_font.wanted);
    if (!g_font.ready) {
        DropAtlas();
        g_font.attempted = true;  // a face that failed is not retried every frame
    }
    return g_font.ready ? &g_font.atlas : nullptr;
}

void KitReleaseFonts() {
    DropAtlas();
    KitReleaseFontLookup();
    if (g_font.ttfStartedHere) {
        TTF_Quit();
        g_font.ttfStartedHere = false;
    }
    // The next start of the kit begins from the default face again.
    g_font.wanted = FaceKey{kDefaultSize, kDefaultThickness >= kBoldThickness};
}

int KitTestFontBuilds() { return g_font.builds; }
