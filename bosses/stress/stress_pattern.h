// The stress boss's bullets: rings that fly out from the boss and wrap
// round the playfield's edges, so every bullet stays in play for the whole
// run and the bench draws, outlines and hit-tests all of them every frame.
#pragma once

#include "boss_plugin.h"

namespace stress {

constexpr int kShotSize = 16000;  // the sample boss's 16 by 16 bullet image
constexpr int kShotHitSize = 6000;
constexpr int kShotsPerRing = 64;

// Puts shots[0..count) in play as rings round (centreX, centreY), each ring
// a little further out, turned and faster than the one before, with its
// velocity in param (x) and param2 (y). All the trigonometry happens here,
// once; a frame only adds and wraps.
void LayOutRings(Shot* shots, int count, int* graphic, int centreX, int centreY);

// One frame: every shot moves by its velocity; one that crosses an edge of
// the playfield comes back in at the opposite edge.
void MoveRings(Shot* shots, int count);

}  // namespace stress
