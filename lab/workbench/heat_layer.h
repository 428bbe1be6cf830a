// The heat layer: the heatmap of the session's whole input (frame 0 to the
// last recorded frame: where the boss's shots went, the player's path, the
// hits on the player), gathered in the background on a private fork of the
// fight from frame 0 without drawing, and drawn as a picture the window
// lays over the playfield.
//
// The fork is kept where the gathering ended. While the session only grows
// (live play), the next gathering runs the fork on over the new frames and
// adds them; when the input changed before its end (a rewind and live input,
// a restart, an opened recording) or the build did (a reload), it starts
// again from a fresh fork of frame 0.
#pragma once

#include <cstdint>
#include <string>

#include "lab/media/heatmap.h"

struct HostSession;
struct HeatLayer;

HeatLayer* CreateHeatLayer();
// Stops a gathering under way, waits for it and ends the fork.
void DestroyHeatLayer(HeatLayer* layer);

// Call every pass on the window's thread. Takes a finished gathering in (a
// new picture), and starts the next when the session's input or build is
// not what the picture shows, `mayStart` holds (the layer is shown and the
// session idle) and at least `kHeatLayerGap` seconds have passed since the
// last start. A gathering that failed (the plug-in crashed or hung on the
// fork) is not tried again until the input or the build changes.
void UpdateHeatLayer(HeatLayer* layer, HostSession* session, bool mayStart, double nowSeconds);

// Gatherings start at most this often: live play changes the input every
// pass, and a picture four times a second follows it well enough.
inline constexpr double kHeatLayerGap = 0.25;

// The picture: kKitScreenWidth * kKitScreenHeight pixels, 0xAARRGGBB with
// straight alpha, transparent where there is nothing; null before the
// first. Its version moves on with every new picture.
const std::uint32_t* HeatLayerPicture(const HeatLayer* layer, int* version);
// What the picture was gathered from: its frames (from 0) and the heatmap.
int HeatLayerFrames(const HeatLayer* layer);
const Heatmap& HeatLayerHeatmap(const HeatLayer* layer);
bool HeatLayerGathering(const HeatLayer* layer);
// Why the last gathering failed; empty when it did not.
const std::string& HeatLayerError(const HeatLayer* layer);
