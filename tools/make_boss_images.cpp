// Draws the boss images we ship: the sample boss Quorvane's ship and bullet,
// and the plainer pair the boss template starts from.
//
//   ./make_boss_images <source root>
//
// writes bosses/quorvane/Image/quorvane_boss.png and quorvane_shot.png, and
// bosses/template/Image/template_boss.png and template_shot.png, under the
// given root. The output is committed; nothing runs this during the build.
// Shapes are polygons and ellipses, each pixel sampled 4 by 4 times so the
// edges fade smoothly into the alpha channel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lab/media/png_write.h"

namespace {

struct Colour {
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

struct Point {
    float x, y;
};

using Polygon = std::vector<Point>;

bool Inside(const Polygon& poly, float x, float y) {
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

float DistanceToSegment(Point p, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

float DistanceToEdge(const Polygon& poly, float x, float y) {
    float best = 1e9f;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        best = std::min(best, DistanceToSegment({x, y}, poly[j], poly[i]));
    }
    return best;
}

Polygon Mirror(const Polygon& poly, float axis) {
    Polygon out;
    for (const Point& p : poly) out.push_back({2 * axis - p.x, p.y});
    return out;
}

// One sample: a colour and how much of it covers the spot (0 .. 1).
struct Sample {
    Colour colour;
    float alpha;
};

// Paints over what lies below, the way layers of paint would.
void Over(Sample& below, Colour colour, float alpha) {
    below.colour = Mix(below.colour, colour, alpha);
    below.alpha = alpha + below.alpha * (1 - alpha);
}

// A canvas drawn by a function of the sample position, averaged 4 by 4 per pixel.
template <class Shade> std::vector<std::uint32_t> Render(int size, Shade shade) {
    constexpr int kSub = 4;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float x = px + (sx + 0.5f) / kSub;
                    const float y = py + (sy + 0.5f) / kSub;
                    Sample s{{0, 0, 0}, 0};
                    shade(x, y, s);
                    // Weight colour by coverage so fringes do not go dark.
                    r += s.colour.r * s.alpha;
                    g += s.colour.g * s.alpha;
                    b += s.colour.b * s.alpha;
                    a += s.alpha;
                }
            }
            const float n = kSub * kSub;
            std::uint32_t out = 0;
            if (a > 0) {
                auto channel = [&](float sum) {
                    return static_cast<std::uint32_t>(std::clamp(sum / a, 0.0f, 1.0f) * 255.0f + 0.5f);
                };
                const std::uint32_t alpha =
                    static_cast<std::uint32_t>(std::clamp(a / n, 0.0f, 1.0f) * 255.0f + 0.5f);
                out = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
            }
            pixels[static_cast<std::size_t>(py) * size + px] = out;
        }
    }
    return pixels;
}

// A hull part lit from the upper left: lighter towards the light, a dark rim
// along its outline.
void PaintPlate(Sample& s, const Polygon& poly, float x, float y, Colour dark, Colour light,
                float size) {
    if (!Inside(poly, x, y)) return;
    const float light01 = 1.0f - (x * 0.4f + y * 0.6f) / size;
    Colour c = Mix(dark, light, light01);
    const float edge = DistanceToEdge(poly, x, y);
    if (edge < 1.1f) c = Scale(c, 0.45f);
    else if (edge < 2.2f) c = Mix(c, light, 0.35f);  // a bevel just inside the rim
    Over(s, c, 1.0f);
}

float Ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return std::sqrt(dx * dx + dy * dy);
}

void PaintGlow(Sample& s, float x, float y, float cx, float cy, float rx, float ry, Colour core,
               Colour halo) {
    const float d = Ellipse(x, y, cx, cy, rx, ry);
    if (d < 1.0f) Over(s, Mix(Colour{1, 1, 1}, core, d * 1.2f), 1.0f);
    else if (d < 2.0f) Over(s, halo, (2.0f - d) * 0.55f);
}

// Quorvane: a dark violet warship, nose down, blade wings swept back, two
// mandibles flanking the nose and a red eye that glows.
std::vector<std::uint32_t> DrawQuorvaneShip() {
    constexpr int kSize = 64;
    constexpr float kAxis = 32.0f;
    const Colour hullDark{0.16f, 0.09f, 0.24f}, hullLight{0.58f, 0.44f, 0.78f};
    const Colour wingDark{0.10f, 0.06f, 0.16f}, wingLight{0.42f, 0.26f, 0.56f};
    const Colour bladeDark{0.35f, 0.05f, 0.10f}, bladeLight{0.85f, 0.25f, 0.30f};

    const Polygon hull{{32, 62}, {41, 40}, {43, 20}, {39, 4}, {25, 4}, {21, 20}, {23, 40}};
    const Polygon wingLeft{{23, 18}, {2, 2}, {1, 14}, {6, 30}, {22, 38}};
    const Polygon wingRight = Mirror(wingLeft, kAxis);
    const Polygon bladeLeft{{6, 30}, {1, 14}, {0, 44}, {4, 40}};
    const Polygon bladeRight = Mirror(bladeLeft, kAxis);
    const Polygon mandibleLeft{{24, 38}, {19, 44}, {22, 58}, {25, 48}, {28, 44}};
    const Polygon mandibleRight = Mirror(mandibleLeft, kAxis);
    const Polygon spine{{32, 8}, {34, 14}, {32, 30}, {30, 14}};

    return Render(kSize, [&](float x, float y, Sample& s) {
        // Engine glow behind the hull, leaking out at the top.
        PaintGlow(s, x, y, 27, 3, 2.2f, 2.8f, Colour{1.0f, 0.6f, 0.2f}, Colour{1.0f, 0.35f, 0.1f});
        PaintGlow(s, x, y, 37, 3, 2.2f, 2.8f, Colour{1.0f, 0.6f, 0.2f}, Colour{1.0f, 0.35f, 0.1f});
        PaintPlate(s, wingLeft, x, y, wingDark, wingLight, kSize);
        PaintPlate(s, wingRight, x, y, wingDark, wingLight, kSize);
        PaintPlate(s, bladeLeft, x, y, bladeDark, bladeLight, kSize);
        PaintPlate(s, bladeRight, x, y, bladeDark, bladeLight, kSize);
        PaintPlate(s, mandibleLeft, x, y, bladeDark, bladeLight, kSize);
        PaintPlate(s, mandibleRight, x, y, bladeDark, bladeLight, kSize);
        PaintPlate(s, hull, x, y, hullDark, hullLight, kSize);
        PaintPlate(s, spine, x, y, Colour{0.30f, 0.20f, 0.42f}, Colour{0.80f, 0.70f, 0.95f}, kSize);
        // The eye, looking down at the player.
        PaintGlow(s, x, y, 32, 38, 4.0f, 2.6f, Colour{1.0f, 0.15f, 0.10f}, Colour{1.0f, 0.1f, 0.2f});
        // Vents along the wings.
        for (int i = 0; i < 3; ++i) {
            const float vy = 14.0f + 6.0f * i;
            PaintGlow(s, x, y, 12.0f + 2.0f * i, vy, 1.1f, 1.1f, Colour{0.9f, 0.3f, 1.0f},
                      Colour{0.6f, 0.2f, 0.9f});
            PaintGlow(s, x, y, 52.0f - 2.0f * i, vy, 1.1f, 1.1f, Colour{0.9f, 0.3f, 1.0f},
                      Colour{0.6f, 0.2f, 0.9f});
        }
    });
}

// A round bullet: white-hot centre, coloured body, a soft glow fading out.
std::vector<std::uint32_t> DrawGlowingBullet(Colour body, Colour glow) {
    constexpr int kSize = 16;
    return Render(kSize, [&](float x, float y, Sample& s) {
        const float d = Ellipse(x, y, 8.0f, 8.0f, 1.0f, 1.0f);
        if (d < 7.8f) Over(s, glow, std::pow(1.0f - d / 7.8f, 1.6f) * 0.9f);
        if (d < 4.6f) Over(s, Mix(Colour{1, 1, 1}, body, (d - 1.2f) / 3.0f), 1.0f);
        if (d >= 4.0f && d < 4.6f) Over(s, Scale(body, 0.6f), 0.6f);  // a crisp rim
    });
}

// The template's boss: a plain steel-green dart, so a new author sees at
// once that their own boss has replaced the sample.
std::vector<std::uint32_t> DrawTemplateShip() {
    constexpr int kSize = 64;
    const Polygon body{{32, 60}, {56, 12}, {32, 22}, {8, 12}};
    return Render(kSize, [&](float x, float y, Sample& s) {
        PaintPlate(s, body, x, y, Colour{0.10f, 0.25f, 0.20f}, Colour{0.55f, 0.85f, 0.70f}, kSize);
        PaintGlow(s, x, y, 32, 34, 3.0f, 3.0f, Colour{1.0f, 0.9f, 0.2f}, Colour{1.0f, 0.8f, 0.1f});
    });
}

bool Write(const std::string& path, int size, const std::vector<std::uint32_t>& pixels) {
    if (!WritePng(path, size, size, pixels.data(), true)) {
        std::fprintf(stderr, "make_boss_images: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_boss_images <source root>\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string quorvane = root + "/bosses/quorvane/Image/";
    const std::string templ = root + "/bosses/template/Image/";
    bool ok = true;
    ok &= Write(quorvane + "quorvane_boss.png", 64, DrawQuorvaneShip());
    ok &= Write(quorvane + "quorvane_shot.png", 16,
                DrawGlowingBullet(Colour{1.0f, 0.25f, 0.75f}, Colour{0.9f, 0.1f, 0.6f}));
    ok &= Write(templ + "template_boss.png", 64, DrawTemplateShip());
    ok &= Write(templ + "template_shot.png", 16,
                DrawGlowingBullet(Colour{0.3f, 0.9f, 1.0f}, Colour{0.1f, 0.6f, 1.0f}));
    return ok ? 0 : 1;
}
