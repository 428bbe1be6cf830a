// The millisecond clock. Only differences between two readings mean anything,
// and those are taken as signed 32-bit values, so 31 bits that wrap to 0 are
// all the callers need.
#include "kit/clock_os.h"
#include "kit/kit_internal.h"
#include "kit/kit_testing.h"

namespace {

constexpr std::uint32_t kClockMask = 0x7FFFFFFFu;

// The headless clock moves only when a test moves it, so runs are repeatable.
std::uint32_t g_testClock = 0;
std::uint32_t g_testStep = 0;
bool g_wallClock = false;

bool UseTestClock() { return KitHeadless() && !g_wallClock; }

// Unsigned sums wrap without overflow; the mask keeps the low 31 bits.
std::uint32_t Advance(std::uint32_t clock, int ms) {
    return (clock + static_cast<std::uint32_t>(ms)) & kClockMask;
}

}  // namespace

int KitClockMs() {
    if (UseTestClock()) {
        const std::uint32_t now = g_testClock;
        g_testClock = Advance(g_testClock, static_cast<int>(g_testStep));
        return static_cast<int>(now);
    }
    return static_cast<int>(KitOsClockMs() & kClockMask);
}

void KitSleepMs(int ms) {
    // Time never runs backwards: a negative sleep is no sleep.
    if (ms <= 0) return;
    if (UseTestClock()) {
        g_testClock = Advance(g_testClock, ms);
        return;
    }
    KitOsSleepMs(ms);
}

void KitUseWallClock(int wallClock) { g_wallClock = wallClock != 0; }

void KitTestSetClock(int ms) { g_testClock = static_cast<std::uint32_t>(ms) & kClockMask; }

void KitTestSetClockStep(int msPerRead) { g_testStep = static_cast<std::uint32_t>(msPerRead); }
