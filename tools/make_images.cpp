// Draws the bench's own four images, so that none of its art comes from
// anyone else: the screen frame with its info panel, the player's ship, the
// player's shot and the scrolling star field. Everything is computed from a
// fixed seed, so running it again gives the same files.
//
//   make_images <folder>      writes frame.png, player.png, shot.png and
//                             back_ground.png into <folder> (assets/Image)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lab/media/png_write.h"

namespace {

// ---- small drawing kit -------------------------------------------------------

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};

Colour Rgb(int r, int g, int b, float a = 1) { return {r / 255.f, g / 255.f, b / 255.f, a}; }
Colour Mix(const Colour& x, const Colour& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
Colour Scale(const Colour& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
float Clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
float Smooth(float e0, float e1, float v) {
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Canvas {
    int width, height;
    std::vector<Colour> px;
    Canvas(int w, int h, Colour fill = {0, 0, 0, 0}) : width(w), height(h), px(std::size_t(w) * h, fill) {}
    Colour& At(int x, int y) { return px[std::size_t(y) * width + x]; }

    // Lays c over the pixel with coverage k (straight alpha "over").
    void Blend(int x, int y, const Colour& c, float k = 1) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        Colour& d = At(x, y);
        const float a = Clamp01(c.a * k);
        const float outA = a + d.a * (1 - a);
        if (outA <= 0) return;
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }
    // Adds light (stars, glows) to an opaque canvas.
    void Add(int x, int y, const Colour& c, float k) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        Colour& d = At(x, y);
        d.r += c.r * k, d.g += c.g * k, d.b += c.b * k;
    }

    std::vector<std::uint32_t> Argb() const {
        std::vector<std::uint32_t> out;
        out.reserve(px.size());
        auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(Clamp01(v) * 255)); };
        for (const Colour& c : px) {
            out.push_back(byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b));
        }
        return out;
    }
};

// A fixed-seed generator: the same numbers on every machine and compiler.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Unit() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint64_t state_;
};

// Value noise that wraps around in both directions, so an image made from
// it joins itself at the top and bottom edges (and the left and right).
class TilingNoise {
public:
    TilingNoise(int cellsX, int cellsY, std::uint64_t seed) : cx_(cellsX), cy_(cellsY), values_(cellsX * cellsY) {
        Random random(seed);
        for (float& v : values_) v = random.Unit();
    }
    // u and v in [0, 1) across the whole image.
    float At(float u, float v) const {
        const float x = u * cx_, y = v * cy_;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float fx = Smooth(0, 1, x - x0), fy = Smooth(0, 1, y - y0);
        auto value = [&](int i, int j) { return values_[Wrap(j, cy_) * cx_ + Wrap(i, cx_)]; };
        const float top = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * fx;
        const float bottom = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * fx;
        return top + (bottom - top) * fy;
    }

private:
    static int Wrap(int i, int n) { return ((i % n) + n) % n; }
    int cx_, cy_;
    std::vector<float> values_;
};

// Several octaves of tiling noise, each twice as fine and half as strong.
class Clouds {
public:
    Clouds(int cellsX, int cellsY, int octaves, std::uint64_t seed) {
        for (int i = 0; i < octaves; ++i) layers_.emplace_back(cellsX << i, cellsY << i, seed + 977 * i);
    }
    float At(float u, float v) const {
        float sum = 0, weight = 1, total = 0;
        for (const TilingNoise& layer : layers_) {
            sum += layer.At(u, v) * weight;
            total += weight;
            weight *= 0.5f;
        }
        return sum / total;
    }

private:
    std::vector<TilingNoise> layers_;
};

// Whether (x, y) lies inside a polygon (even-odd rule).
using Points = std::vector<std::pair<float, float>>;
bool Inside(const Points& poly, float x, float y) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}
Points MirrorX(const Points& poly, float axis) {
    Points out;
    for (auto [x, y] : poly) out.emplace_back(2 * axis - x, y);
    return out;
}

// Renders a sprite with 4x4 samples per pixel; shade returns the colour at a
// sample point (alpha 0 for empty space).
void Supersample(Canvas* canvas, const std::function<Colour(float, float)>& shade) {
    constexpr int kSamples = 4;
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = shade(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            }
            if (a > 0) canvas->At(x, y) = {r / a, g / a, b / a, a / (kSamples * kSamples)};
        }
    }
}

// ---- the star field -----------------------------------------------------------

// 384 by 448, the playfield's size, scrolled downward in two copies: every
// feature wraps from the bottom edge to the top so the copies join unseen.
Canvas MakeBackground() {
    constexpr int kW = 384, kH = 448;
    Canvas sky(kW, kH);
    const Clouds gas(3, 4, 5, 1001), tint(2, 3, 4, 2002), dust(4, 5, 4, 3003);
    const Colour deep = Rgb(3, 4, 14), violet = Rgb(92, 34, 120), teal = Rgb(18, 86, 128), rose = Rgb(150, 48, 84);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float u = float(x) / kW, v = float(y) / kH;
            const float density = Smooth(0.42f, 0.78f, gas.At(u, v));
            const float hue = Smooth(0.3f, 0.7f, tint.At(u, v));
            Colour cloud = hue < 0.5f ? Mix(teal, violet, hue * 2) : Mix(violet, rose, (hue - 0.5f) * 2);
            // Dark lanes of dust cut the brightest gas.
            const float lanes = 1 - 0.65f * Smooth(0.55f, 0.75f, dust.At(u, v));
            sky.At(x, y) = Mix(deep, cloud, 0.65f * density * lanes);
        }
    }

    Random random(4004);
    auto starColour = [&] {
        const float t = random.Unit();
        if (t < 0.55f) return Rgb(235, 240, 255);
        if (t < 0.8f) return Rgb(170, 200, 255);
        if (t < 0.93f) return Rgb(255, 235, 190);
        return Rgb(255, 190, 160);
    };
    auto wrapY = [&](int y) { return ((y % kH) + kH) % kH; };
    // Faint dust of single pixels.
    for (int i = 0; i < 900; ++i) {
        const int x = static_cast<int>(random.Unit() * kW), y = static_cast<int>(random.Unit() * kH);
        sky.Add(x, y, starColour(), random.Range(0.12f, 0.45f));
    }
    // Brighter stars with a soft one-pixel halo.
    for (int i = 0; i < 140; ++i) {
        const int x = static_cast<int>(random.Unit() * kW), y = static_cast<int>(random.Unit() * kH);
        const Colour c = starColour();
        const float k = random.Range(0.6f, 1.0f);
        sky.Add(x, y, c, k);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) sky.Add(x + dx, wrapY(y + dy), c, k * 0.28f);
    }
    // A few large stars with glow and four spikes.
    for (int i = 0; i < 9; ++i) {
        const int cx = static_cast<int>(random.Range(8, kW - 8)), cy = static_cast<int>(random.Unit() * kH);
        const Colour c = starColour();
        const float spike = random.Range(4, 8);
        for (int dy = -9; dy <= 9; ++dy) {
            for (int dx = -9; dx <= 9; ++dx) {
                const float d = std::sqrt(float(dx * dx + dy * dy));
                float k = std::exp(-d * d / 2.2f) + 0.25f * std::exp(-d * d / 12.f);
                if (dx == 0 || dy == 0) k += 0.7f * std::max(0.f, 1 - d / spike);
                sky.Add(cx + dx, wrapY(cy + dy), c, k);
            }
        }
    }
    return sky;
}

// ---- the frame ------------------------------------------------------------------

// The whole screen around the playfield (x 32..415, y 16..463, covered by
// the star field). Right of x = 448 the info panels are written in black,
// so that side is a pale plate; the rest is dark hull metal.
Canvas MakeFrame() {
    constexpr int kW = 640, kH = 480;
    constexpr int kFieldLeft = 32, kFieldTop = 16, kFieldRight = 416, kFieldBottom = 464, kPanelLeft = 448;
    Canvas frame(kW, kH, Rgb(0, 0, 0));
    const Clouds grain(16, 12, 3, 5005);

    // Hull metal: a cool steel with a soft top-to-bottom sheen and grain.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kPanelLeft; ++x) {
            const bool field = x >= kFieldLeft && x < kFieldRight && y >= kFieldTop && y < kFieldBottom;
            if (field) continue;
            const float sheen = 0.85f + 0.15f * std::cos(float(y) / kH * 6.2832f);
            const float g = 0.9f + 0.2f * grain.At(float(x) / kW, float(y) / kH);
            frame.At(x, y) = Scale(Rgb(62, 72, 96), sheen * g);
        }
    }
    // Panel seams every 96 rows on the side rails, with rivets either side.
    auto rivet = [&](int cx, int cy) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const float d = std::sqrt(float(dx * dx + dy * dy));
                if (d > 2.2f) continue;
                const float light = Clamp01(0.6f - 0.25f * (dx + dy));
                frame.At(cx + dx, cy + dy) = Mix(Rgb(30, 34, 46), Rgb(190, 200, 220), light);
            }
    };
    for (int y = 48; y < kH - 16; y += 96) {
        for (int x = 0; x < kFieldLeft; ++x) frame.At(x, y) = Rgb(28, 32, 44), frame.At(x, y + 1) = Rgb(104, 116, 142);
        for (int x = kFieldRight; x < kPanelLeft; ++x) frame.At(x, y) = Rgb(28, 32, 44), frame.At(x, y + 1) = Rgb(104, 116, 142);
        for (int dy : {-10, 12}) {
            rivet(16, y + dy);
            rivet(kFieldRight + 16, y + dy);
        }
    }
    // Amber running lights along the top and bottom rails.
    for (int x = kFieldLeft + 24; x < kFieldRight - 16; x += 48) {
        for (int y : {7, kH - 8}) {
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -6; dx <= 6; ++dx) {
                    const float k = std::exp(-(dx * dx) / 18.f - (dy * dy) / 3.f);
                    frame.Add(x + dx, y + dy, Rgb(255, 170, 60), 0.8f * k);
                }
        }
    }
    // A bevel round the playfield opening: a dark lip, then a bright edge.
    for (int ring = 1; ring <= 4; ++ring) {
        const Colour c = ring == 1 ? Rgb(14, 16, 24) : ring == 2 ? Rgb(150, 165, 195) : ring == 3 ? Rgb(100, 112, 138) : Rgb(48, 56, 76);
        const int l = kFieldLeft - ring, t = kFieldTop - ring, r = kFieldRight + ring - 1, b = kFieldBottom + ring - 1;
        for (int x = l; x <= r; ++x) frame.At(x, t) = c, frame.At(x, b) = c;
        for (int y = t; y <= b; ++y) frame.At(l, y) = c, frame.At(r, y) = c;
    }
    // Outer edge of the hull.
    for (int x = 0; x < kPanelLeft; ++x) frame.At(x, 0) = Rgb(120, 132, 158), frame.At(x, kH - 1) = Rgb(20, 24, 34);
    for (int y = 0; y < kH; ++y) frame.At(0, y) = Rgb(120, 132, 158);

    // The info plate: pale, faintly blue, lit from the top-left, with a fine
    // ruled grid so it does not look empty. Kept light everywhere text goes.
    for (int y = 0; y < kH; ++y) {
        for (int x = kPanelLeft; x < kW; ++x) {
            const float t = (float(x - kPanelLeft) / (kW - kPanelLeft) + float(y) / kH) * 0.5f;
            Colour c = Mix(Rgb(236, 240, 247), Rgb(212, 219, 232), t);
            if ((x - kPanelLeft) % 16 == 8 || y % 16 == 8) c = Scale(c, 0.975f);
            frame.At(x, y) = c;
        }
    }
    // The plate's edges: a dark seam against the hull, a highlight inside it
    // and a soft shade along the right and bottom.
    for (int y = 0; y < kH; ++y) {
        frame.At(kPanelLeft, y) = Rgb(40, 46, 62);
        frame.At(kPanelLeft + 1, y) = Rgb(250, 252, 255);
        frame.At(kW - 1, y) = Rgb(170, 178, 196);
        frame.At(kW - 2, y) = Rgb(196, 204, 220);
    }
    for (int x = kPanelLeft + 1; x < kW - 1; ++x) {
        frame.At(x, 0) = Rgb(250, 252, 255);
        frame.At(x, kH - 1) = Rgb(170, 178, 196);
        frame.At(x, kH - 2) = Rgb(196, 204, 220);
    }
    return frame;
}

// ---- the player's ship and shot ---------------------------------------------------

// 32 by 32, nose up: a pale hull with swept wings, red wing markings, a cyan
// canopy and an engine flame, outlined dark so it reads over any background.
Canvas MakePlayer() {
    const Points hull = {{16, 1.5f}, {18.2f, 7}, {19.2f, 14}, {19.6f, 24}, {18.4f, 28}, {13.6f, 28}, {12.4f, 24}, {12.8f, 14}, {13.8f, 7}};
    const Points wingL = {{13, 12}, {2, 23}, {1.5f, 27}, {6, 26}, {13, 23.5f}};
    const Points wingR = MirrorX(wingL, 16);
    const Points finL = {{13, 21}, {8.5f, 29}, {9.5f, 30.5f}, {13.5f, 27}};
    const Points finR = MirrorX(finL, 16);
    const Points stripeL = {{9.5f, 18.2f}, {4, 23.6f}, {4.2f, 25}, {10.2f, 20.2f}};
    const Points stripeR = MirrorX(stripeL, 16);
    auto solid = [&](float x, float y) {
        return Inside(hull, x, y) || Inside(wingL, x, y) || Inside(wingR, x, y) || Inside(finL, x, y) || Inside(finR, x, y);
    };

    Canvas ship(32, 32);
    Supersample(&ship, [&](float x, float y) -> Colour {
        // Exhaust below the hull: white-hot at the nozzle, then orange, fading.
        const float fx = (x - 16) / 2.4f, fy = (y - 28.5f) / 3.2f;
        const float flame = y > 27.5f ? std::exp(-(fx * fx + fy * fy) * 1.6f) : 0;

        if (solid(x, y)) {
            // Light from the upper left: the hull's left half is brighter.
            const float light = 0.75f + 0.25f * Clamp01((16 - x) / 8 + 0.5f) - 0.12f * Clamp01((y - 4) / 26);
            Colour c = Scale(Rgb(205, 214, 230), light);
            if (Inside(wingL, x, y) || Inside(wingR, x, y) || Inside(finL, x, y) || Inside(finR, x, y)) c = Scale(Rgb(150, 162, 186), light);
            if (Inside(stripeL, x, y) || Inside(stripeR, x, y)) c = Rgb(214, 44, 52);
            // A spine line down the hull.
            if (std::fabs(x - 16) < 0.35f && y > 18 && y < 27) c = Rgb(96, 106, 130);
            // The canopy.
            const float kx = (x - 16) / 1.9f, ky = (y - 10.5f) / 4.2f;
            if (kx * kx + ky * ky < 1) c = Mix(Rgb(200, 250, 255), Rgb(20, 120, 190), Clamp01((y - 7) / 7 + kx * 0.3f));
            return c;
        }
        // A dark outline one pixel wide around the whole shape.
        for (auto [dx, dy] : {std::pair{1.f, 0.f}, {-1.f, 0.f}, {0.f, 1.f}, {0.f, -1.f}, {0.7f, 0.7f}, {-0.7f, 0.7f}, {0.7f, -0.7f}, {-0.7f, -0.7f}}) {
            if (solid(x + dx, y + dy)) return Rgb(18, 22, 36);
        }
        if (flame > 0.02f) return Colour{1, Clamp01(0.45f + flame * 0.6f), Clamp01(flame * flame * 0.9f), Clamp01(flame * 1.2f)};
        return {0, 0, 0, 0};
    });
    return ship;
}

// 8 by 8: a bolt of light, a white core in a cyan glow, taller than wide.
Canvas MakeShot() {
    Canvas shot(8, 8);
    Supersample(&shot, [](float x, float y) -> Colour {
        const float dx = (x - 4) / 2.1f, dy = (y - 4) / 4.2f;
        const float r2 = dx * dx + dy * dy;
        const float glow = std::exp(-r2 * 2.f);
        const float core = std::exp(-r2 * 5.f);
        if (glow < 0.04f) return {0, 0, 0, 0};
        return {Clamp01(0.3f + core * 1.2f), Clamp01(0.85f + core), 1, Clamp01(glow * 1.6f)};
    });
    return shot;
}

bool Save(const std::string& folder, const char* name, const Canvas& canvas, bool alpha) {
    const std::string path = folder + "/" + name;
    const std::vector<std::uint32_t> pixels = canvas.Argb();
    if (!WritePng(path, canvas.width, canvas.height, pixels.data(), alpha)) {
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = Save(folder, "frame.png", MakeFrame(), false) &&
                    Save(folder, "player.png", MakePlayer(), true) &&
                    Save(folder, "shot.png", MakeShot(), true) &&
                    Save(folder, "back_ground.png", MakeBackground(), false);
    return ok ? 0 : 1;
}
