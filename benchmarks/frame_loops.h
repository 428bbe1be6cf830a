// The two frame loops the frame benchmarks time, whichever boss is linked.
#pragma once

#include <benchmark/benchmark.h>

#include "sim/simulation.h"

// Frames run before timing starts: the face is built in the first, and the
// frame-rate readout is drawn from the 50th on, as in a real run.
constexpr int kWarmUpFrames = 60;

// Makes and initialises the simulation in the current run folder with the
// fire key held, and runs the warm-up frames.
Simulation* MakeWarmSimulation();

// All six image slots hold a loaded image: a frame timed without them would
// draw almost nothing.
bool AllImagesLoaded(const Simulation* simulation);

// Per iteration: the main loop's clear and the whole frame step (simulation
// and drawing). Reports frames per second and the per-frame median and 99th
// percentile in microseconds.
void TimeWholeFrames(benchmark::State& state, Simulation* simulation);

// Per iteration: only the steps that change the records (player movement,
// player shots, the boss's two updates) and the hit test; no drawing.
void TimeSimulationOnly(benchmark::State& state, Simulation* simulation);
