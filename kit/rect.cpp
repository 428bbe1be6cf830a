// Rectangles in the frame. Edges arrive as any int; the work is done in
// 64-bit so that right - 1 or a clip against the frame never overflows.
#include <algorithm>

#include "kit/kit_internal.h"

namespace {

void FillSpan(long long left, long long top, long long right, long long bottom,
              std::uint32_t colour) {
    // Inclusive bounds, clipped to the frame.
    const long long x0 = std::max(left, 0LL);
    const long long x1 = std::min(right, static_cast<long long>(kKitScreenWidth - 1));
    const long long y0 = std::max(top, 0LL);
    const long long y1 = std::min(bottom, static_cast<long long>(kKitScreenHeight - 1));
    if (x0 > x1 || y0 > y1) return;
    std::uint32_t* frame = KitFrame();
    for (long long y = y0; y <= y1; ++y) {
        std::fill(frame + y * kKitScreenWidth + x0, frame + y * kKitScreenWidth + x1 + 1, colour);
    }
}

// The outline of a rectangle that lies wholly on the frame, written straight
// in: the two rows, then the columns between them. A one-row or one-column
// rectangle writes some pixels twice, in the same colour.
void OutlineOnFrame(int left, int top, int right, int bottom, std::uint32_t colour) {
    std::uint32_t* topRow = KitFrame() + top * kKitScreenWidth;
    std::uint32_t* bottomRow = KitFrame() + (bottom - 1) * kKitScreenWidth;
    for (int x = left; x < right; ++x) {
        topRow[x] = colour;
        bottomRow[x] = colour;
    }
    for (std::uint32_t* row = topRow + kKitScreenWidth; row < bottomRow; row += kKitScreenWidth) {
        row[left] = colour;
        row[right - 1] = colour;
    }
}

// Filled rectangles and outlines that cross an edge of the frame. Kept out
// of line so the outline of a hit box on the frame, the common case, runs
// without saving registers or making a call.
__attribute__((noinline)) void DrawClipped(int left, int top, int right, int bottom,
                                           std::uint32_t ink, int fill) {
    // The right and bottom edges are exclusive: the last column and row drawn
    // are right - 1 and bottom - 1.
    const long long l = left;
    const long long t = top;
    const long long r = static_cast<long long>(right) - 1;
    const long long b = static_cast<long long>(bottom) - 1;
    if (fill != 0) {
        FillSpan(l, t, r, b, ink);
        return;
    }
    FillSpan(l, t, r, t, ink);  // top row
    FillSpan(l, b, r, b, ink);  // bottom row
    FillSpan(l, t, l, b, ink);  // left column
    FillSpan(r, t, r, b, ink);  // right column
}

}  // namespace

// An empty rectangle (right <= left or bottom <= top) draws nothing, outline
// or filled.
int KitDrawRect(int left, int top, int right, int bottom, KitColour colour, int fill) {
    if (right <= left || bottom <= top) return 0;
    // Wholly off the frame: nothing to clip, nothing to draw.
    if (right <= 0 || bottom <= 0 || left >= kKitScreenWidth || top >= kKitScreenHeight) return 0;
    const std::uint32_t ink = colour & 0x00FFFFFFu;
    if (fill == 0 && left >= 0 && top >= 0 && right <= kKitScreenWidth && bottom <= kKitScreenHeight) {
        OutlineOnFrame(left, top, right, bottom, ink);
        return 0;
    }
    DrawClipped(left, top, right, bottom, ink, fill);
    return 0;
}
