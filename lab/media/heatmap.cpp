#include "lab/media/heatmap.h"

#include <algorithm>

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/simulation.h"

namespace {

constexpr std::int64_t kCellMilli = kHeatmapCellPixels * 1000;

// The cells under the shot's hit box, clipped to the playfield. Worked in 64
// bits: a plug-in may put any value in its fields. A box of no width or
// height (a shot that cannot hit) still marks the cell it stands on.
void AddShot(Heatmap* heatmap, const Shot& shot) {
    const HitBox box = GetHitBox(&shot);
    std::int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    if (right <= left) right = left + 1;
    if (bottom <= top) bottom = top + 1;
    left = std::max<std::int64_t>(left, kPlayfieldLeft);
    top = std::max<std::int64_t>(top, kPlayfieldTop);
    right = std::min<std::int64_t>(right, kPlayfieldRight);
    bottom = std::min<std::int64_t>(bottom, kPlayfieldBottom);
    if (right <= left || bottom <= top) return;
    const auto firstColumn = static_cast<int>((left - kPlayfieldLeft) / kCellMilli);
    const auto lastColumn = static_cast<int>((right - 1 - kPlayfieldLeft) / kCellMilli);
    const auto firstRow = static_cast<int>((top - kPlayfieldTop) / kCellMilli);
    const auto lastRow = static_cast<int>((bottom - 1 - kPlayfieldTop) / kCellMilli);
    for (int row = firstRow; row <= lastRow; ++row) {
        std::uint32_t* cells = heatmap->shotCells.data() + static_cast<std::size_t>(row) * kHeatmapColumns;
        // Four billion shot-frames in one cell is hours of a screen-wide
        // shot; past that a cell wraps, which costs no check per cell.
        for (int column = firstColumn; column <= lastColumn; ++column) ++cells[column];
    }
}

}  // namespace

void AddHeatmapFrame(Heatmap* heatmap, const Boss* boss, const Player* player, int hitsOnPlayer,
                     const std::uint32_t* pixels) {
    const int frame = heatmap->frames++;
    int shotsInPlay = 0;
    // A null array with a positive count is a plug-in's fault the bench
    // takes as no shots; so does the picture.
    if (boss != nullptr && boss->shots != nullptr) {
        for (int i = 0; i < boss->shotCount; ++i) {
            const Shot& shot = boss->shots[i];
            if (shot.active == 0) continue;
            ++shotsInPlay;
            AddShot(heatmap, shot);
        }
    }
    if (player != nullptr) {
        const HeatmapPoint centre{MilliToPixel(GetCenterX(player)), MilliToPixel(GetCenterY(player))};
        std::vector<HeatmapPoint>& path = heatmap->playerPath;
        if (player->active != 0 && (path.empty() || path.back().x != centre.x || path.back().y != centre.y)) {
            path.push_back(centre);
        }
        if (hitsOnPlayer > 0) heatmap->hitsOnPlayer.push_back({frame, centre});
    }
    if (pixels != nullptr && shotsInPlay < heatmap->backdropShots) {
        heatmap->backdrop.assign(pixels, pixels + static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight);
        heatmap->backdropFrame = frame;
        heatmap->backdropShots = shotsInPlay;
    }
}

void AddHeatmapFrame(Heatmap* heatmap, const Simulation* simulation, int hitsOnPlayer,
                     const std::uint32_t* pixels) {
    AddHeatmapFrame(heatmap, SimulationBoss(simulation), SimulationPlayer(simulation), hitsOnPlayer, pixels);
}

void AppendHeatmap(Heatmap* heatmap, const Heatmap& later) {
    for (std::size_t i = 0; i < heatmap->shotCells.size() && i < later.shotCells.size(); ++i) {
        heatmap->shotCells[i] += later.shotCells[i];
    }
    // The later path began afresh: its first point is one the player may
    // not have left.
    std::vector<HeatmapPoint>& path = heatmap->playerPath;
    for (const HeatmapPoint& point : later.playerPath) {
        if (path.empty() || path.back().x != point.x || path.back().y != point.y) path.push_back(point);
    }
    for (HeatmapHit hit : later.hitsOnPlayer) {
        hit.frame += heatmap->frames;
        heatmap->hitsOnPlayer.push_back(hit);
    }
    if (!later.backdrop.empty() && later.backdropShots < heatmap->backdropShots) {
        heatmap->backdrop = later.backdrop;
        heatmap->backdropFrame = later.backdropFrame + heatmap->frames;
        heatmap->backdropShots = later.backdropShots;
    }
    heatmap->frames += later.frames;
}

std::uint32_t HeatmapShotsAt(const Heatmap& heatmap, int x, int y) {
    const int column = (x - kHeatmapLeft) / kHeatmapCellPixels;
    const int row = (y - kHeatmapTop) / kHeatmapCellPixels;
    if (x < kHeatmapLeft || y < kHeatmapTop || column >= kHeatmapColumns || row >= kHeatmapRows) return 0;
    return heatmap.shotCells[static_cast<std::size_t>(row) * kHeatmapColumns + column];
}
