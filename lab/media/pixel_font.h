// A 5 by 7 pixel font of capitals, digits and a little punctuation, for the
// legend of a heatmap picture. The picture is made without the kit (a run
// may not even draw), so its words are drawn from this table; lower case is
// drawn as capitals, and any other character as a blank.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kPixelFontHeight = 7;
constexpr int kPixelFontAdvance = 6;  // 5 pixels and a gap

// Draws `text` with its top-left at (x, y) into an image of width by height
// pixels, setting the glyphs' pixels to `colour`, clipped to the image.
void DrawPixelText(std::uint32_t* image, int width, int height, int x, int y, std::uint32_t colour,
                   std::string_view text);

inline int PixelTextWidth(std::string_view text) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * kPixelFontAdvance - 1;
}
