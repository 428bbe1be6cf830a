#include "lab/commands/fight_stats.h"


void AddFightStatsFrame(FightStats* stats, const FrameStats& frame, int frameIndex) {
    ++stats->frames;
    stats->updateUs.Add(frame.updateUs);
    stats->updateShotUs.Add(frame.updateShotUs);
    stats->exportUs.Add(frame.updateUs + frame.updateShotUs);
    if (frame.bossShots > stats->mostBossShots) {
        stats->mostBossShots = frame.bossShots;
        stats->mostBossShotsFrame = frameIndex;
    }
    stats->hitsOnBoss += frame.hitsOnBoss;
    stats->hitsOnPlayer += frame.hitsOnPlayer;
    if (frame.exportAllocations > 0) {
        stats->exportAllocations += frame.exportAllocations;
        if (stats->firstAllocationFrame < 0) stats->firstAllocationFrame = frameIndex;
    }
    if (frame.nullShots) {
        ++stats->nullShotFrames;
        if (stats->firstNullShotFrame < 0) {
            stats->firstNullShotFrame = frameIndex;
            stats->nullShotCount = frame.nullShotCount;
        }
    }
}
