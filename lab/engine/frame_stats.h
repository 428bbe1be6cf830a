// What one frame of a fight did: the figures the lab's statistics, graphs
// and checklist keep, and its hits, which the session keeps for every frame
// (a timeline marks them). The plug-in host measures them; the lab keeps them.
#pragma once

#include <cstdint>

// What the last frame run did. Times come from the steady clock and are for
// statistics only.
struct FrameStats {
    double updateUs;      // DLL_Update
    double updateShotUs;  // DLL_UpdateShot
    int bossShots;        // boss shots in play after the frame
    int playerShots;      // player shots in play
    int hitsOnBoss;       // player shots on the boss this frame
    int hitsOnPlayer;     // boss shots on the player this frame
    long exportAllocations;  // heap allocations inside the two exports (0 uncounted)
    bool nullShots;          // DLL_UpdateShot left null shots with a positive count
    int nullShotCount;       // the count it gave with them
};

// The hits of one frame, kept for the whole session (a timeline marks them).
struct FrameHits {
    std::uint16_t onBoss;
    std::uint16_t onPlayer;
};
