#include "lab/commands/fight_stats.h"


void ReserveFightStats(FightStats* stats, int frames) {
    const auto n = static_cast<std::size_t>(frames > 0 ? frames : 0);
    stats->updateUs.reserve(n);
    stats->updateShotUs.reserve(n);
    stats->exportUs.reserve(n);
}

void AddFightStatsFrame(FightStats* stats, const FrameStats& frame, int frameIndex) {
    ++stats->frames;
    stats->updateUs.push_back(frame.updateUs);
    stats->updateShotUs.push_back(frame.updateShotUs);
    stats->exportUs.push_back(frame.updateUs + frame.updateShotUs);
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
