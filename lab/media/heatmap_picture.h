// Drawing a heatmap (heatmap.h): as a layer over the bench's frame, which
// the lab's window shows as a toggle, or as one picture of the whole fight
// over a faded frame, written as PNG.
//
// Shot density is drawn on a log scale: a lane every shot of a pattern
// crosses and the stray shot that passes once both stay visible. The ramp
// runs from deep violet (a cell covered once) through red and orange to pale
// yellow (the most covered cell of the run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/media/heatmap.h"

// 0xAARRGGBB, straight alpha.
constexpr std::uint32_t kHeatmapPathColour = 0xFF40E0FFu;
constexpr std::uint32_t kHeatmapHitColour = 0xFFFF2A2Au;

// The colour of a cell covered `count` times when the most covered cell has
// `most`; transparent for 0.
std::uint32_t HeatmapRampColour(std::uint32_t count, std::uint32_t most);

// kKitScreenWidth * kKitScreenHeight pixels, 0xAARRGGBB with straight alpha,
// transparent where there is nothing: shot density over the playfield, the
// player's path (a line, a square where it started) and a ring at every hit
// on the player. With `legend` set, also the legend, in the panel to the
// right of the playfield.
void DrawHeatmapLayer(const Heatmap& heatmap, bool legend, std::uint32_t* argb);

// The picture, opaque 0x00RRGGBB: the backdrop frame faded to dim grey
// (black when no frame was drawn), the layer and its legend over it.
std::vector<std::uint32_t> DrawHeatmapPicture(const Heatmap& heatmap);

// Writes the picture to `path` (a .png name) through a temporary file
// beside it. False with one line in *error.
bool WriteHeatmapPng(const Heatmap& heatmap, const std::string& path, std::string* error);
