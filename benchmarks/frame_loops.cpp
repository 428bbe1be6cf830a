#include "benchmarks/frame_loops.h"

#include <chrono>

#include "benchmarks/bench_run_folder.h"
#include "draw/frame_step.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/hits.h"
#include "sim/player_move.h"
#include "sim/player_shots.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enough for every iteration Google Benchmark asks for at these speeds.
constexpr std::size_t kMaxTimedFrames = 1u << 21;

void ReportFrames(benchmark::State& state, FrameTimes& times) {
    state.SetItemsProcessed(state.iterations());
    state.counters["p50_us"] = times.PercentileMicros(0.50);
    state.counters["p99_us"] = times.PercentileMicros(0.99);
}

}  // namespace

Simulation* MakeWarmSimulation() {
    ResetFrameState();
    Simulation* simulation = CreateSimulation();
    if (simulation == nullptr || SimulationBoss(simulation) == nullptr) return simulation;
    InitSimulation(simulation);
    // The player fires all the time, so its shots fly, are drawn and are
    // tested against the boss as in play.
    KitTestHoldKeys(kKeyZ);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        KitClear();
        FrameStep(simulation);
    }
    return simulation;
}

bool AllImagesLoaded(const Simulation* simulation) {
    const GraphicTable* t = SimulationGraphics(simulation);
    for (int handle : {t->frame, t->player, t->shot, t->boss, t->bossShot, t->background}) {
        if (handle <= 0) return false;
    }
    return true;
}

void TimeWholeFrames(benchmark::State& state, Simulation* simulation) {
    FrameTimes times(kMaxTimedFrames);
    for (auto _ : state) {
        const auto start = Clock::now();
        KitClear();
        FrameStep(simulation);
        benchmark::ClobberMemory();
        times.Add(std::chrono::duration<double>(Clock::now() - start).count());
    }
    ReportFrames(state, times);
}

void TimeSimulationOnly(benchmark::State& state, Simulation* simulation) {
    FrameTimes times(kMaxTimedFrames);
    Player* player = SimulationPlayer(simulation);
    Boss* boss = SimulationBoss(simulation);
    for (auto _ : state) {
        const auto start = Clock::now();
        MovePlayer(player);
        UpdatePlayerShots(player);
        DLL_Update(boss, player);
        DLL_UpdateShot(boss, player);
        TestHits(simulation);
        benchmark::ClobberMemory();
        times.Add(std::chrono::duration<double>(Clock::now() - start).count());
    }
    ReportFrames(state, times);
}
