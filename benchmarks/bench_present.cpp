// Showing a finished frame in a real window: the upload of the 640 by 480
// frame and the present. Needs a display (run it under Xvfb on a machine
// without one); without DISPLAY it skips.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "kit/kit.h"

namespace {

void BM_Present(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        state.SkipWithError("no display: DISPLAY is not set (run under Xvfb)");
        return;
    }
    KitSelectWindowMode(1);
    if (KitStart() != 0) {
        const std::string why = std::string("the kit did not start: ") + KitStartError();
        state.SkipWithError(why.c_str());
        return;
    }
    // Something other than black, so nothing can skip the upload as empty.
    KitDrawRect(0, 0, kKitScreenWidth, kKitScreenHeight, 0x336699, 1);
    for (auto _ : state) {
        if (KitPumpMessages() != 0) {
            state.SkipWithError("the window was closed");
            break;
        }
        KitPresent();
    }
    state.SetItemsProcessed(state.iterations());
    KitEnd();
}

}  // namespace

BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
