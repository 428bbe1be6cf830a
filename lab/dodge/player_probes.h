// Probes: branches of the fight played on very different inputs, to see
// whether the boss and its shots depend on what the player does. Where all
// probes give the same boss and boss-shot records frame by frame, and the
// player stands where the bench's moves alone put it, the fight is taken to
// be one fixed sequence of shots and the exact sweep applies.
#pragma once

#include <cstdint>

#include "plugin/boss_plugin.h"

constexpr int kProbeCount = 4;

// The pad probe `probe` plays `step` frames after the start (step 0 is the
// first frame run). Probe 0 stands still; the others cross the playfield at
// full speed, wander at random (a fixed seed) and drift at half speed.
std::uint8_t ProbePad(int probe, int step, bool fire);

// The hash (as a checkpoint gives it) of the player record the bench's
// moves alone would leave: `start` with its position moved to (x, y).
std::uint64_t PredictedPlayerHash(const Player& start, int x, int y);
