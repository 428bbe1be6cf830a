#include "lab/media/clip_palette.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kColourCount = std::size_t{1} << 24;

int Channel(std::uint32_t colour, int channel) { return (colour >> (16 - 8 * channel)) & 0xFF; }

struct Counted {
    std::uint32_t colour;
    std::uint32_t count;
};

// A run of `counted` and what it costs to draw all of it with its mean.
struct Box {
    std::size_t begin;
    std::size_t end;
    double error;  // sum of count * squared distance to the mean
    int widestChannel;
};

Box MakeBox(const std::vector<Counted>& counted, std::size_t begin, std::size_t end) {
    double weight = 0, sum[3] = {}, square[3] = {};
    for (std::size_t i = begin; i < end; ++i) {
        const double w = counted[i].count;
        weight += w;
        for (int c = 0; c < 3; ++c) {
            const double v = Channel(counted[i].colour, c);
            sum[c] += w * v;
            square[c] += w * v * v;
        }
    }
    Box box{begin, end, 0.0, 0};
    double widest = -1;
    for (int c = 0; c < 3; ++c) {
        const double spread = square[c] - sum[c] * sum[c] / weight;
        box.error += spread;
        if (spread > widest) {
            widest = spread;
            box.widestChannel = c;
        }
    }
    return box;
}

std::uint32_t MeanColour(const std::vector<Counted>& counted, const Box& box) {
    double weight = 0, sum[3] = {};
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const double w = counted[i].count;
        weight += w;
        for (int c = 0; c < 3; ++c) sum[c] += w * Channel(counted[i].colour, c);
    }
    std::uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const auto v = static_cast<std::uint32_t>(sum[c] / weight + 0.5);
        colour = (colour << 8) | std::min<std::uint32_t>(v, 255);
    }
    return colour;
}

// Splits the box at the weighted median of its widest channel. Both halves
// keep at least one colour.
void Split(std::vector<Counted>* counted, const Box& box, Box* low, Box* high) {
    const int channel = box.widestChannel;
    std::sort(counted->begin() + static_cast<std::ptrdiff_t>(box.begin),
              counted->begin() + static_cast<std::ptrdiff_t>(box.end),
              [channel](const Counted& a, const Counted& b) {
                  return Channel(a.colour, channel) < Channel(b.colour, channel);
              });
    double total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += (*counted)[i].count;
    double below = 0;
    std::size_t at = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        below += (*counted)[i].count;
        at = i + 1;
        if (below * 2 >= total) break;
    }
    *low = MakeBox(*counted, box.begin, at);
    *high = MakeBox(*counted, at, box.end);
}

int Nearest(const ClipPalette& palette, std::uint32_t colour) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < palette.size; ++i) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = Channel(colour, c) - Channel(palette.colours[i], c);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

void ClipColours::Free::operator()(std::uint32_t* table) const { std::free(table); }

ClipColours MakeClipColours() {
    ClipColours colours;
    colours.table.reset(static_cast<std::uint32_t*>(std::calloc(kColourCount, sizeof(std::uint32_t))));
    return colours;
}

void CountClipColours(ClipColours* colours, const std::uint32_t* pixels, std::size_t count) {
    std::uint32_t* table = colours->table.get();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t& n = table[pixels[i] & 0xFFFFFF];
        // Stops at the top instead of wrapping to 0, which would lose the
        // colour: a colour filling ten minutes of frames gets there.
        n += n != UINT32_MAX;
    }
}

ClipPalette MakeClipPalette(const ClipColours& colours) {
    std::vector<Counted> counted;
    for (std::size_t colour = 0; colour < kColourCount; ++colour) {
        if (colours.table[colour] != 0) {
            counted.push_back({static_cast<std::uint32_t>(colour), colours.table[colour]});
        }
    }
    ClipPalette palette;
    if (counted.empty()) return palette;
    std::vector<Box> boxes{MakeBox(counted, 0, counted.size())};
    while (static_cast<int>(boxes.size()) < kClipPaletteSize) {
        // The box whose colours its mean draws worst, among those that can split.
        auto worst = boxes.end();
        for (auto box = boxes.begin(); box != boxes.end(); ++box) {
            if (box->end - box->begin < 2) continue;
            if (worst == boxes.end() || box->error > worst->error) worst = box;
        }
        if (worst == boxes.end()) break;  // every colour has a box of its own
        Box low{}, high{};
        Split(&counted, *worst, &low, &high);
        *worst = low;
        boxes.push_back(high);
    }
    for (const Box& box : boxes) palette.colours[palette.size++] = MeanColour(counted, box);
    return palette;
}

void MapClipColours(ClipColours* colours, const ClipPalette& palette, int jobs) {
    std::uint32_t* table = colours->table.get();
    // Each colour's entry depends on it alone: any split gives the same table.
    auto map = [table, &palette](std::size_t begin, std::size_t end) {
        for (std::size_t colour = begin; colour < end; ++colour) {
            if (table[colour] != 0) {
                table[colour] = static_cast<std::uint32_t>(Nearest(palette, static_cast<std::uint32_t>(colour)));
            }
        }
    };
    const auto parts = static_cast<std::size_t>(std::max(jobs, 1));
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < parts; ++part) {
        threads.emplace_back(map, kColourCount * part / parts, kColourCount * (part + 1) / parts);
    }
    map(0, kColourCount / parts);
    for (std::thread& thread : threads) thread.join();
    colours->mapped = true;
}

void IndexClipColours(const ClipColours& colours, const std::uint32_t* pixels, std::size_t count,
                      std::uint8_t* indices) {
    const std::uint32_t* table = colours.table.get();
    for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint8_t>(table[pixels[i] & 0xFFFFFF]);
}
