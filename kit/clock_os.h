// The operating system's clock and sleep, one file per platform beside this.
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start, never running backwards: a change of
// the wall clock never stalls the pacing.
std::uint64_t KitOsClockMs();

// Sleeps at least `ms` (> 0) milliseconds, give or take the scheduler's tick.
void KitOsSleepMs(int ms);
