// The lab itself defines the six DLL_ operations that sim/ calls, and each
// one forwards to the plug-in loaded at the moment. The lab is not linked to
// export them, so a plug-in never binds to these copies.
#pragma once

#include <cstdint>

struct BossLibrary;
struct Boss;

// The plug-in the six operations forward to; null forwards nowhere (the
// creation gives no boss, the updates do nothing).
void SetBossDispatchLibrary(const BossLibrary* library);
const BossLibrary* BossDispatchCurrent();

// What the two per-frame exports did in the last frame: wall time from the
// steady clock (for statistics only: nothing of it reaches the records),
// heap allocations made inside them (when a counter is installed) and
// whether DLL_UpdateShot left a null `shots` with a positive count (the
// frame's walks take that as no shots; the lab reports it through `check`).
struct BossDispatchFrame {
    std::int64_t updateNs;
    std::int64_t updateShotNs;
    long updateAllocations;
    long updateShotAllocations;
    bool nullShots;
    int nullShotCount;  // the count the plug-in gave with its null `shots`
};
const BossDispatchFrame* BossDispatchLastFrame();

// A process-wide heap allocation counter, installed by a program that
// replaces malloc. Without one the allocation counts stay 0.
void SetBossDispatchAllocationCounter(long (*counter)());
bool BossDispatchCountsAllocations();

// Which export is running now, or null: a crash handler names it.
const char* BossDispatchRunningExport();

// Told when an export begins and when it has returned (index in
// kBossExports order; the boss is given for the two per-frame exports, so
// the observer can note the shot array they left). The plug-in host keeps
// its control block with these.
struct BossDispatchObserver {
    void (*begin)(int exportIndex);
    void (*end)(int exportIndex, const Boss* boss);
};
void SetBossDispatchObserver(const BossDispatchObserver* observer);
