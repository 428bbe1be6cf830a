#include <windows.h>

#include "kit/clock_os.h"

std::uint64_t KitOsClockMs() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    // Whole seconds and the rest apart, so ticks * 1000 cannot overflow.
    return ticks / frequency * 1000u + ticks % frequency * 1000u / frequency;
}

void KitOsSleepMs(int ms) {
    // Windows sleeps in steps of its timer tick, 15.6 ms unless a program asks
    // for 1 ms: the pacing sleeps most of each 17 ms pass and must wake in time.
    static const bool fineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineTimer;
    Sleep(static_cast<DWORD>(ms));
}
