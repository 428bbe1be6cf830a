// The frame step with the sample boss, Quorvane: the whole step (simulation
// and drawing), and the simulation on its own.
#include <benchmark/benchmark.h>

#include "benchmarks/bench_run_folder.h"
#include "benchmarks/frame_loops.h"

namespace {

template <void (*Loop)(benchmark::State&, Simulation*)>
void WithQuorvane(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    Simulation* simulation = MakeWarmSimulation();
    if (simulation == nullptr || SimulationBoss(simulation) == nullptr) {
        state.SkipWithError("the sample boss made no boss");
        if (simulation != nullptr) DestroySimulation(simulation);
        return;
    }
    if (!AllImagesLoaded(simulation)) {
        state.SkipWithError("the images did not load from the run folder");
    } else {
        Loop(state, simulation);
    }
    DestroySimulation(simulation);
}

void BM_WholeFrame_Quorvane(benchmark::State& state) { WithQuorvane<TimeWholeFrames>(state); }
void BM_SimulationOnly_Quorvane(benchmark::State& state) { WithQuorvane<TimeSimulationOnly>(state); }

}  // namespace

BENCHMARK(BM_WholeFrame_Quorvane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulationOnly_Quorvane)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
