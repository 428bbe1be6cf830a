// The diagnostic overlay: frame-rate readout, hit-box outlines, info panels.
// Drawn last in every frame so it lies over the scene.
#pragma once

#include "plugin/boss_plugin.h"
#include "sim/simulation.h"

struct FpsMeter {
    int frameIndex;  // 0 to 49 within a cycle of 50 frames
    int startTime;   // clock read in the cycle's first frame
    int endTime;     // clock read in its last
    double fps;      // 0.0 until the first cycle has ended
};

void UpdateFpsMeter();
const FpsMeter* CurrentFpsMeter();
void ResetFpsMeter();

void DrawOverlay(const Simulation* simulation);
void DrawHitBoxes(const Simulation* simulation);
void DrawHitBox(const Shot* entity);
void DrawHitBox(const Player* entity);
void DrawHitBox(const Boss* entity);

// left in milli-pixels, top in pixels: the two units differ on purpose.
// Lines 0 to 2: x, y, shots in play / shot count. Lines 3 to 5: param, this
// frame's hits on the character and the running total, from the hit tally.
void DrawInfoPanel(const Player* character, int left, int top);
void DrawInfoPanel(const Boss* character, int left, int top);
