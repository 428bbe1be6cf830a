#include "lab/wire/frame_stats_message.h"

#include <algorithm>

HostFrameStats FrameStatsToWire(const FrameStats& stats) {
    HostFrameStats out{};
    out.updateUs = static_cast<float>(stats.updateUs);
    out.updateShotUs = static_cast<float>(stats.updateShotUs);
    out.bossShots = stats.bossShots;
    out.playerShots = stats.playerShots;
    out.hitsOnBoss = stats.hitsOnBoss;
    out.hitsOnPlayer = stats.hitsOnPlayer;
    out.allocations = static_cast<std::int32_t>(std::min<long>(stats.exportAllocations, 0x7FFFFFFF));
    out.nullShotCount = stats.nullShots ? std::max(stats.nullShotCount, 1) : 0;
    return out;
}

FrameStats FrameStatsFromWire(const HostFrameStats& w) {
    FrameStats stats{};
    stats.updateUs = w.updateUs;
    stats.updateShotUs = w.updateShotUs;
    stats.bossShots = w.bossShots;
    stats.playerShots = w.playerShots;
    stats.hitsOnBoss = w.hitsOnBoss;
    stats.hitsOnPlayer = w.hitsOnPlayer;
    stats.exportAllocations = w.allocations;
    stats.nullShots = w.nullShotCount > 0;
    stats.nullShotCount = w.nullShotCount;
    return stats;
}
