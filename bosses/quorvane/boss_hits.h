// The boss answers the player's shots itself: a shot in play whose hit box
// overlaps the boss's leaves play and costs the boss one point of health.
#pragma once

#include "boss_state.h"

namespace quorvane {

// Returns how many shots hit. A null player, or one without shots, hits nothing.
int TakeHits(State& state, Player* player);

}  // namespace quorvane
