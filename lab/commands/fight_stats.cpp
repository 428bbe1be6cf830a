#include "lab/commands/fight_stats.h"


void AddFightStatsFrame(FightStats* stats, const FrameStats& frame, int frameIndex) {
    // Frame N is what the Nth frame run made: the index counts from 0.
    const int made = frameIndex + 1;
    ++stats->frames;
    stats->updateUs.Add(frame.updateUs);
    stats->updateShotUs.Add(frame.updateShotUs);
    stats->exportUs.Add(frame.updateUs + frame.updateShotUs);
    if (frame.bossShots > stats->mostBossShots) {
        stats->mostBossShots = frame.bossShots;
        stats->mostBossShotsFrame = made;
    }
    stats->hitsOnBoss += frame.hitsOnBoss;
    stats->hitsOnPlayer += frame.hitsOnPlayer;
    if (frame.exportAllocations > 0) {
        stats->exportAllocations += frame.exportAllocations;
        if (stats->firstAllocationFrame < 0) stats->firstAllocationFrame = made;
    }
    if (frame.nullShots) {
        ++stats->nullShotFrames;
        if (stats->firstNullShotFrame < 0) {
            stats->firstNullShotFrame = made;
            stats->nullShotCount = frame.nullShotCount;
        }
    }
}
