// The bench's frame as a whole: the simulation's half (sim/), then the
// drawing's, and what starting a run and putting it back do to both. It sits
// above both halves, so sim/ includes nothing of draw/.
#pragma once

#include "sim/simulation.h"

// Loads the six images and puts the player in play at (320000, 240000).
void InitSimulation(Simulation* simulation);

// One step of the simulation and the drawing of one frame, between the main
// loop's clear and present: AdvanceFrame, then DrawFrameScene.
void FrameStep(Simulation* simulation);

// The drawing half: frame, background, sprites, shots, the frame-rate meter
// and the overlay. Only reads the records.
void DrawFrameScene(Simulation* simulation);

// Program-wide frame state (fire cooldown, background scroll, frame-rate
// meter, hit tally, whether a null shot array was reported) lives for the
// whole run. Tests that run many simulations in one process put it back to
// its start values with this.
void ResetFrameState();
