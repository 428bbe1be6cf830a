// The boss's fixed pool of shots: firing takes the lowest free shot, every
// frame moves the ones in play, and a shot wholly outside the playfield
// leaves play. The pool never grows; when it is full a new shot is dropped.
#pragma once

#include "boss_state.h"

namespace quorvane {

// Puts a shot in play with its centre at (centreX, centreY), moving by
// (vx, vy) milli-pixels a frame. Returns false when the pool is full.
bool FireShot(State& state, int centreX, int centreY, int vx, int vy);

// The same, with a speed in milli-pixels a frame along an angle (fixed_trig.h).
bool FireShotAt(State& state, int centreX, int centreY, int angle, int speed);

void MoveShots(State& state);

}  // namespace quorvane
