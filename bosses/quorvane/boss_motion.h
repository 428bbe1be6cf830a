// Where the boss is: it glides down into the playfield from above, then
// traces a slow figure-eight in the upper part of the playfield.
#pragma once

#include "boss_state.h"
#include "geometry.h"

namespace quorvane {

// The top-left corner at rest: centred across the playfield, near its top.
// The entry ends here and the figure-eight starts and turns around it.
constexpr int kHomeX = (kPlayfieldLeft + kPlayfieldRight) / 2 - kBossSize / 2;
constexpr int kHomeY = 72000;
// Wholly above the screen, so the boss is seen to fly in.
constexpr int kEntryY = -kBossSize;

// Half the figure-eight's width and height. Its widest reach keeps the whole
// sprite inside the playfield and its lowest keeps it in the upper third.
constexpr int kSwayX = 112000;
constexpr int kSwayY = 20000;
static_assert(kHomeX - kSwayX >= kPlayfieldLeft && kHomeX + kSwayX + kBossSize <= kPlayfieldRight);
static_assert(kHomeY - kSwayY >= kPlayfieldTop && kHomeY + kSwayY + kBossSize <= 200000);

void PlaceAtEntry(State& state);

// One frame of the entry; true once the boss has reached its home.
bool StepEntry(State& state);

// One frame along the figure-eight.
void StepPath(State& state);

}  // namespace quorvane
