#include "lab/commands/fight_stats.h"

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/simulation.h"

void FightStatsReserve(FightStats* stats, int frames) {
    const auto n = static_cast<std::size_t>(frames > 0 ? frames : 0);
    stats->updateUs.reserve(n);
    stats->updateShotUs.reserve(n);
    stats->exportUs.reserve(n);
}

void FightStatsAdd(FightStats* stats, const SessionFrameStats& frame, const Simulation* simulation,
                   int frameIndex) {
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

    const Boss* boss = SimulationBoss(simulation);
    if (boss == nullptr || boss->shots == nullptr || boss->shotCount <= 0) return;
    auto& streaks = stats->farOutsideFrames;
    if (streaks.size() < static_cast<std::size_t>(boss->shotCount)) {
        streaks.resize(static_cast<std::size_t>(boss->shotCount), 0);
    }
    constexpr int kScreenRight = kKitScreenWidth * 1000;
    constexpr int kScreenBottom = kKitScreenHeight * 1000;
    for (int i = 0; i < boss->shotCount; ++i) {
        const Shot* shot = &boss->shots[i];
        const bool lost = shot->active != 0 &&
                          IsFullyOutside(shot, -kFarOutsideMargin, -kFarOutsideMargin,
                                         kScreenRight + kFarOutsideMargin,
                                         kScreenBottom + kFarOutsideMargin) != 0;
        int& streak = streaks[static_cast<std::size_t>(i)];
        streak = lost ? streak + 1 : 0;
        if (streak > stats->longestFarOutside) {
            stats->longestFarOutside = streak;
            stats->longestFarOutsideShot = i;
        }
    }
}
