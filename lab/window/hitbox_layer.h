// The lab's coloured hit boxes: every box in play by kind, and the pairs the
// bench's hit test finds overlapping this frame. Worked out from the records
// into a list the window draws over the frame; nothing is drawn into the
// session's own frame, so the bench's black outlines stay as they are.
#pragma once

#include <vector>

#include "sim/simulation.h"

enum class HitBoxKind { Player, PlayerShot, Boss, BossShot };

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
