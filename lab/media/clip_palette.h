// A GIF's 256 colours, made for the clip: every colour the clip's frames
// use is counted, the counts are cut into 256 boxes by weighted median cut,
// and each box gives its weighted mean. A clip of 256 colours or fewer gets
// exactly its own colours, so its frames come back pixel for pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int kClipPaletteSize = 256;

struct ClipPalette {
    std::uint32_t colours[kClipPaletteSize] = {};  // 0x00RRGGBB
    int size = 0;
};

// One entry for each of the 2^24 colours: first the pixels counted in it;
// after MapClipColours, the palette index it is drawn with. The table is
// 64 MB of address space but calloc'd, so only pages of colours in use take
// memory, and counting a frame is one increment a pixel (0.5 ms a frame,
// where a hash map took 2.3).
struct ClipColours {
    struct Free {
        void operator()(std::uint32_t* table) const;
    };
    std::unique_ptr<std::uint32_t[], Free> table;
    bool mapped = false;
};

// Null table when memory runs out.
ClipColours MakeClipColours();

// Counts the pixels (0x00RRGGBB; the top byte is ignored).
void CountClipColours(ClipColours* colours, const std::uint32_t* pixels, std::size_t count);

ClipPalette MakeClipPalette(const ClipColours& colours);

// Turns the counts into the index of the nearest palette colour, for every
// colour that was counted, the table split between `jobs` threads.
void MapClipColours(ClipColours* colours, const ClipPalette& palette, int jobs = 1);

// After MapClipColours: the palette index of each pixel. Pixels of colours
// never counted give index 0.
void IndexClipColours(const ClipColours& colours, const std::uint32_t* pixels, std::size_t count,
                      std::uint8_t* indices);
