// The lab's coloured hit boxes: every box in play by kind, and the pairs the
// bench's hit test finds overlapping this frame. Worked out from the records
// into a list the window draws over the frame; nothing is drawn into the
// session's own frame, so the bench's black outlines stay as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/simulation.h"

enum class HitBoxKind { kPlayer, kPlayerShot, kBoss, kBossShot };

struct LayerBox {
    // Screen pixels as the bench outlines them: right and bottom exclusive.
    int left;
    int top;
    int right;
    int bottom;
    HitBoxKind kind;
    bool overlapping;  // part of a pair the hit test finds this frame
    int index;         // the shot's index; -1 for a character
};

struct HitBoxLayer {
    std::vector<LayerBox> boxes;  // reserved when a session opens; never grows in a pass
    int dropped;                  // boxes left out because the list was full
};

// Room for the two characters and every shot of both; call when a session
// opens or a plug-in is reloaded, not while frames run.
void PrepareHitBoxLayer(HitBoxLayer* layer, const Simulation* simulation);

// Fills the list from the records as they are now.
void CollectHitBoxes(HitBoxLayer* layer, const Simulation* simulation);

// The colour the lab outlines a box in, 0x00RRGGBB: one a kind, chosen to
// stand apart from each other and from the bench's black outlines and the
// sample boss's images; red for a box of a pair that hits.
std::uint32_t LayerBoxColour(const LayerBox& box);

// Outlines the boxes into a frame (kKitScreenWidth * kKitScreenHeight,
// 0x00RRGGBB) as the window draws them over the frame at scale 1: one pixel
// wide along the box's edge pixels, cut at the frame's edges, the boxes of a
// hit pair last so no other box hides them. For clips, whose frames carry
// the layer in their pixels.
void DrawHitBoxes(const HitBoxLayer& layer, std::uint32_t* pixels);
