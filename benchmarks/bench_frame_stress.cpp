// The frame step with the stress boss at 1,024 to 100,000 bullets, every one
// of them in play, drawn, outlined and tested against the player each frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "benchmarks/bench_run_folder.h"
#include "benchmarks/frame_loops.h"

namespace {

template <void (*Loop)(benchmark::State&, Simulation*)>
void WithStressBoss(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    // The stress boss reads its bullet count when it is made.
    const std::string shots = std::to_string(state.range(0));
    setenv("VELDRAKE_STRESS_SHOTS", shots.c_str(), 1);
    Simulation* simulation = MakeWarmSimulation();
    if (simulation == nullptr || SimulationBoss(simulation) == nullptr) {
        state.SkipWithError("the stress boss made no boss");
        if (simulation != nullptr) DestroySimulation(simulation);
        return;
    }
    if (!AllImagesLoaded(simulation)) {
        state.SkipWithError("the images did not load from the run folder");
    } else if (SimulationBoss(simulation)->shotCount != state.range(0)) {
        state.SkipWithError("the stress boss did not take the bullet count");
    } else {
        Loop(state, simulation);
    }
    DestroySimulation(simulation);
}

void BM_WholeFrame_Stress(benchmark::State& state) { WithStressBoss<TimeWholeFrames>(state); }
void BM_SimulationOnly_Stress(benchmark::State& state) { WithStressBoss<TimeSimulationOnly>(state); }

}  // namespace

// 4,096 and 32,768 give the per-bullet slope; 100,000 is the dense end.
BENCHMARK(BM_WholeFrame_Stress)->ArgName("bullets")->Arg(1024)->Arg(4096)->Arg(32768)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulationOnly_Stress)->ArgName("bullets")->Arg(1024)->Arg(4096)->Arg(32768)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
