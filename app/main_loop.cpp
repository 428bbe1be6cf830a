#include "app/main_loop.h"

#include "draw/frame_step.h"
#include "kit/kit.h"

namespace {
// Below this many milliseconds left, a sleep could overshoot the moment the
// clock turns, so the rest of the wait watches the clock.
constexpr int kSpinMarginMs = 2;
}  // namespace

void WaitForPassEnd(int passStart) {
    for (;;) {
        const int remaining = kPassPeriodMs - KitClockElapsedMs(passStart, KitClockMs());
        if (remaining <= 0) return;
        if (remaining > kSpinMarginMs) KitSleepMs(remaining - kSpinMarginMs);
    }
}

void RunMainLoop(Simulation* simulation, Settings* settings) {
    for (;;) {
        if (KitPumpMessages() != 0) break;
        // Nothing sets the stop word yet; it ends the loop as a closed window does.
        if (settings->stopRequest != 0) break;
        const int passStart = KitClockMs();
        KitClear();
        FrameStep(simulation);
        // The frame-rate flag is read every pass but nothing acts on it: the
        // readout is always drawn.
        [[maybe_unused]] const int fpsFlag = settings->fpsFlag;
        KitPresent();
        WaitForPassEnd(passStart);
    }
}
