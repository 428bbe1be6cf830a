// Boss shots that stay in play far outside the screen, frame after frame: a
// pool that never takes its shots out of play. `check` fails a plug-in whose
// shot stays so for ten seconds.
#pragma once

#include <vector>

struct Simulation;

// How far outside the screen a shot must lie to count as lost, in milli-pixels.
constexpr int kFarOutsideMargin = 320000;

struct LostShots {
    std::vector<int> streaks;  // per shot index, frames in a row far outside
    int longest = 0;
    int longestShot = -1;
};

// Adds the frame the records now show.
void AddLostShotsFrame(LostShots* lost, const Simulation* simulation);
