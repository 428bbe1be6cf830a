#include "lab/media/heatmap_picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "kit/kit.h"
#include "lab/media/pixel_font.h"
#include "lab/media/png_write.h"

namespace {

constexpr int kWidth = kKitScreenWidth;
constexpr int kHeight = kKitScreenHeight;

struct Stop {
    double at;
    int r, g, b;
};
constexpr Stop kRamp[] = {
    {0.00, 0x3B, 0x0F, 0x70}, {0.25, 0x8C, 0x29, 0x81}, {0.50, 0xDE, 0x49, 0x68},
    {0.75, 0xFE, 0x9F, 0x3D}, {1.00, 0xFC, 0xF5, 0xA8},
};

// Colour at s in [0, 1] along the ramp, with an alpha that grows with it so
// rare paths let the backdrop through and busy lanes cover it.
std::uint32_t RampAt(double s) {
    s = std::clamp(s, 0.0, 1.0);
    int i = 0;
    while (i + 2 < static_cast<int>(std::size(kRamp)) && s > kRamp[i + 1].at) ++i;
    const Stop& a = kRamp[i];
    const Stop& b = kRamp[i + 1];
    const double f = (s - a.at) / (b.at - a.at);
    auto mix = [f](int x, int y) { return static_cast<std::uint32_t>(std::lround(x + (y - x) * f)); };
    const auto alpha = static_cast<std::uint32_t>(std::lround(150 + 100 * s));
    return alpha << 24 | mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
}

// Where a count lies on the ramp: 1 at the bottom, the most at the top.
double RampPosition(std::uint32_t count, std::uint32_t most) {
    if (most <= 1) return 1.0;
    return std::log(static_cast<double>(count)) / std::log(static_cast<double>(most));
}

std::uint32_t MostInACell(const Heatmap& heatmap) {
    const auto most = std::max_element(heatmap.shotCells.begin(), heatmap.shotCells.end());
    return most == heatmap.shotCells.end() ? 0 : *most;
}

struct Canvas {
    std::uint32_t* pixels;
    void Set(int x, int y, std::uint32_t colour) const {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) pixels[y * kWidth + x] = colour;
    }
    void Fill(int left, int top, int right, int bottom, std::uint32_t colour) const {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) Set(x, y, colour);
        }
    }
    void Text(int x, int y, std::uint32_t colour, const std::string& text) const {
        DrawPixelText(pixels, kWidth, kHeight, x, y, colour, text);
    }
};

void Line(const Canvas& canvas, HeatmapPoint from, HeatmapPoint to, std::uint32_t colour) {
    const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        canvas.Set(from.x, from.y, colour);
        if (from.x == to.x && from.y == to.y) return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            from.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            from.y += sy;
        }
    }
}

void Ring(const Canvas& canvas, HeatmapPoint at, std::uint32_t colour) {
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            const int distance = dx * dx + dy * dy;
            if (distance >= 12 && distance <= 24) canvas.Set(at.x + dx, at.y + dy, colour);
        }
    }
}

void Square(const Canvas& canvas, HeatmapPoint at, std::uint32_t colour) {
    for (int d = -2; d <= 2; ++d) {
        canvas.Set(at.x + d, at.y - 2, colour);
        canvas.Set(at.x + d, at.y + 2, colour);
        canvas.Set(at.x - 2, at.y + d, colour);
        canvas.Set(at.x + 2, at.y + d, colour);
    }
}

void DrawShots(const Canvas& canvas, const Heatmap& heatmap, std::uint32_t most) {
    for (int row = 0; row < kHeatmapRows; ++row) {
        for (int column = 0; column < kHeatmapColumns; ++column) {
            const std::uint32_t count = heatmap.shotCells[static_cast<std::size_t>(row) * kHeatmapColumns + column];
            if (count == 0) continue;
            const int x = kHeatmapLeft + column * kHeatmapCellPixels;
            const int y = kHeatmapTop + row * kHeatmapCellPixels;
            canvas.Fill(x, y, x + kHeatmapCellPixels, y + kHeatmapCellPixels, HeatmapRampColour(count, most));
        }
    }
}

// The legend stands in the panel right of the playfield, where the bench
// shows its info panels; the picture fades them anyway.
constexpr int kLegendLeft = 424;
constexpr int kLegendRight = 636;
constexpr int kLegendTop = 16;
constexpr int kLegendBottom = 300;
constexpr int kBarLeft = 432;
constexpr int kBarRight = 444;
constexpr int kBarTop = 66;
constexpr int kBarBottom = 226;  // exclusive
constexpr std::uint32_t kTitleInk = 0xFFFFFFFFu;
constexpr std::uint32_t kInk = 0xFFC8C8D0u;

void DrawRampLegend(const Canvas& canvas, std::uint32_t most) {
    const int height = kBarBottom - kBarTop;
    for (int y = kBarTop; y < kBarBottom; ++y) {
        const double s = 1.0 - static_cast<double>(y - kBarTop) / (height - 1);
        canvas.Fill(kBarLeft, y, kBarRight, y + 1, RampAt(s) | 0xFF000000u);
    }
    auto labelY = [&](std::uint32_t count) {
        return kBarBottom - 1 - static_cast<int>(std::lround(RampPosition(count, most) * (height - 1)));
    };
    const int mostY = labelY(most);
    canvas.Text(kBarRight + 6, mostY - 3, kTitleInk, std::to_string(most));
    // Powers of ten, each where it falls on the log scale, unless it would
    // run into the label of the most.
    for (std::uint64_t count = 1; count < most; count *= 10) {
        const int y = labelY(static_cast<std::uint32_t>(count));
        if (y - mostY < kPixelFontHeight + 3) break;
        canvas.Fill(kBarRight, y, kBarRight + 3, y + 1, kInk);
        canvas.Text(kBarRight + 6, y - 3, kInk, std::to_string(count));
    }
}

void DrawLegend(const Canvas& canvas, const Heatmap& heatmap, std::uint32_t most) {
    canvas.Fill(kLegendLeft, kLegendTop, kLegendRight, kLegendBottom, 0xFF101018u);
    const int x = kLegendLeft + 8;
    canvas.Text(x, 24, kTitleInk, "BOSS SHOTS");
    canvas.Text(x, 36, kInk, "FRAMES A SHOT'S HIT BOX WAS");
    canvas.Text(x, 46, kInk, "OVER EACH 2X2 PX, LOG SCALE");
    if (most == 0) {
        canvas.Text(x, kBarTop, kInk, "NONE IN PLAY");
    } else {
        DrawRampLegend(canvas, most);
    }
    int y = kBarBottom + 12;
    Line(canvas, {kBarLeft, y + 3}, {kBarRight + 8, y + 3}, kHeatmapPathColour);
    canvas.Text(kBarRight + 14, y, kInk, "PLAYER'S PATH");
    y += 14;
    Square(canvas, {kBarLeft + 6, y + 3}, kHeatmapPathColour);
    canvas.Text(kBarRight + 14, y, kInk, "WHERE IT STARTED");
    y += 14;
    Ring(canvas, {kBarLeft + 6, y + 3}, kHeatmapHitColour);
    canvas.Text(kBarRight + 14, y, kInk,
                "HIT IN " + std::to_string(heatmap.hitsOnPlayer.size()) +
                    (heatmap.hitsOnPlayer.size() == 1 ? " FRAME" : " FRAMES"));
    y += 18;
    canvas.Text(x, y, kInk,
                std::to_string(heatmap.frames) + " FRAMES, " +
                    (heatmap.backdrop.empty() ? "NONE DRAWN"
                                              : "OVER FRAME " + std::to_string(heatmap.backdropFrame)));
}

std::uint32_t Faded(std::uint32_t pixel) {
    const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    const std::uint32_t grey = (77 * r + 150 * g + 29 * b) >> 8;
    const std::uint32_t dim = grey * 2 / 5;
    return dim << 16 | dim << 8 | dim;
}

std::uint32_t Over(std::uint32_t under, std::uint32_t layer) {
    const std::uint32_t alpha = layer >> 24;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (layer >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

std::uint32_t HeatmapRampColour(std::uint32_t count, std::uint32_t most) {
    if (count == 0) return 0;
    return RampAt(RampPosition(count, std::max(most, count)));
}

void DrawHeatmapLayer(const Heatmap& heatmap, bool legend, std::uint32_t* argb) {
    std::fill_n(argb, static_cast<std::size_t>(kWidth) * kHeight, 0u);
    const Canvas canvas{argb};
    const std::uint32_t most = MostInACell(heatmap);
    DrawShots(canvas, heatmap, most);
    const std::vector<HeatmapPoint>& path = heatmap.playerPath;
    for (std::size_t i = 1; i < path.size(); ++i) Line(canvas, path[i - 1], path[i], kHeatmapPathColour);
    if (!path.empty()) {
        canvas.Set(path[0].x, path[0].y, kHeatmapPathColour);
        Square(canvas, path[0], kHeatmapPathColour);
    }
    for (const HeatmapHit& hit : heatmap.hitsOnPlayer) Ring(canvas, hit.at, kHeatmapHitColour);
    if (legend) DrawLegend(canvas, heatmap, most);
}

std::vector<std::uint32_t> DrawHeatmapPicture(const Heatmap& heatmap) {
    const std::size_t count = static_cast<std::size_t>(kWidth) * kHeight;
    std::vector<std::uint32_t> layer(count);
    DrawHeatmapLayer(heatmap, true, layer.data());
    std::vector<std::uint32_t> picture(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t under = heatmap.backdrop.empty() ? 0u : Faded(heatmap.backdrop[i]);
        picture[i] = Over(under, layer[i]);
    }
    return picture;
}

bool WriteHeatmapPng(const Heatmap& heatmap, const std::string& path, std::string* error) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".png") {
        *error = path + ": a heatmap is written as PNG: give a .png name";
        return false;
    }
    const std::vector<std::uint32_t> picture = DrawHeatmapPicture(heatmap);
    if (!WritePng(path, kWidth, kHeight, picture.data(), false)) {
        *error = path + ": cannot write the picture";
        return false;
    }
    return true;
}
