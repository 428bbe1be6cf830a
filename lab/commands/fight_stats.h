// Figures gathered frame by frame over a run: export times, shots in play,
// hits, and the faults `check` looks for.
#pragma once

#include "lab/commands/headless.h"
#include "lab/engine/frame_stats.h"

struct FightStats {
    int frames = 0;
    TimeHistogram updateUs;
    TimeHistogram updateShotUs;
    TimeHistogram exportUs;  // both exports of a frame together
    int mostBossShots = 0;
    int mostBossShotsFrame = 0;
    long hitsOnBoss = 0;
    long hitsOnPlayer = 0;
    long exportAllocations = 0;
    int firstAllocationFrame = -1;
    int nullShotFrames = 0;
    int firstNullShotFrame = -1;
    int nullShotCount = 0;
    // Boss shots in play wholly far outside the screen, frame after frame:
    // the longest run of one shot, as the plug-in host counted it.
    int longestFarOutside = 0;
    int longestFarOutsideShot = -1;
};

// Adds the frame that just ran (`frame` is its index, from 0).
void AddFightStatsFrame(FightStats* stats, const FrameStats& frame, int frameIndex);
