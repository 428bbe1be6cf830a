// The firing phases. Each runs a few seconds, ends with a short lull so the
// player can read the change, and hands over to the next; after the curtain
// the aimed volleys come round again.
#pragma once

#include "boss_state.h"

namespace quorvane {

// Frames each firing phase lasts, its closing lull included.
int PhaseLength(Phase phase);
Phase NextPhase(Phase phase);

// One frame of the current firing phase: fires whatever this frame of the
// phase fires, then counts the frame and moves on to the next phase when this
// one is over. The player may be null; aimed shots then fall straight down.
void StepPhase(State& state, const Player* player);

}  // namespace quorvane
