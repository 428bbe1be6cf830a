// A picture of a whole fight, gathered frame by frame from the records:
// where the boss's shots in play went, the player's path, and where the
// player was hit. heatmap_picture.h draws it.
//
// Gathering is meant to ride along a drawn run: a frame costs a walk over
// the boss's shots (a few cell increments each) and, rarely, a copy of the
// frame for the backdrop.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "plugin/boss_plugin.h"

struct Simulation;

// Shot density is kept on a grid of 2 by 2 pixel cells over the playfield:
// fine enough to tell a shot's lane from its neighbour's, coarse enough that
// a shot's hit box touches a few cells, not dozens.
constexpr int kHeatmapCellPixels = 2;
constexpr int kHeatmapLeft = kPlayfieldLeft / 1000;  // pixels
constexpr int kHeatmapTop = kPlayfieldTop / 1000;
constexpr int kHeatmapColumns = (kPlayfieldRight - kPlayfieldLeft) / 1000 / kHeatmapCellPixels;
constexpr int kHeatmapRows = (kPlayfieldBottom - kPlayfieldTop) / 1000 / kHeatmapCellPixels;

struct HeatmapPoint {
    int x;  // pixels on the frame
    int y;
};

struct HeatmapHit {
    int frame;  // from 0, in the order frames were added
    HeatmapPoint at;  // the player's centre
};

struct Heatmap {
    // Per cell, row by row: the frames in which a boss shot in play had its
    // hit box over the cell, counted once per shot. A shot wholly outside
    // the playfield counts nowhere.
    std::vector<std::uint32_t> shotCells =
        std::vector<std::uint32_t>(static_cast<std::size_t>(kHeatmapColumns) * kHeatmapRows);
    // The player's centre, a point each time it moved to another pixel.
    std::vector<HeatmapPoint> playerPath;
    // Every frame in which a boss shot hit the player.
    std::vector<HeatmapHit> hitsOnPlayer;
    // The frame the picture is drawn over: the drawn frame with the fewest
    // boss shots in play, the earliest of those. It is there to show where
    // things are (the playfield, the boss, the frame's art); shots in it
    // would read as heat. Empty until a drawn frame is added.
    std::vector<std::uint32_t> backdrop;
    int backdropFrame = -1;
    int backdropShots = INT_MAX;
    int frames = 0;
};

// Adds the frame that just ran. boss and player may be null (nothing of
// theirs is added); hitsOnPlayer is the hits on the player in this frame;
// pixels is the drawn frame (kKitScreenWidth * kKitScreenHeight, 0x00RRGGBB)
// or null when the run does not draw.
void AddHeatmapFrame(Heatmap* heatmap, const Boss* boss, const Player* player, int hitsOnPlayer,
                     const std::uint32_t* pixels);
void AddHeatmapFrame(Heatmap* heatmap, const Simulation* simulation, int hitsOnPlayer,
                     const std::uint32_t* pixels);

// Adds `later`, gathered over the frames that came right after those of
// `heatmap`, so that the sum is what gathering both in one go gives: a
// growing fight can be gathered piece by piece (the lab's window does).
void AppendHeatmap(Heatmap* heatmap, const Heatmap& later);

// The count of the cell under a frame pixel; 0 outside the playfield.
std::uint32_t HeatmapShotsAt(const Heatmap& heatmap, int x, int y);
