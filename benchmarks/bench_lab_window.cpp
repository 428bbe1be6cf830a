// The lab's window operations on the sample boss, headless: a rewind to the
// end of a 10-minute session (every frame re-run from a fresh plug-in), a
// hot reload that re-runs 10,000 frames, and one pass at x1 as the window
// runs it (the session's frame, drawing, the hit-box layer and graphs).
#include <benchmark/benchmark.h>

#include <string>

#include "benchmarks/bench_run_folder.h"
#include "lab/engine/session.h"
#include "lab/window/lab_controller.h"

namespace {

constexpr int kTenMinutes = 35300;  // 600 s of 17 ms passes

// A fight that moves, fires and slows in turn.
std::uint8_t ScriptedPad(int frame) {
    static const std::uint8_t kPads[] = {0x10, 0x12, 0x14, 0x18, 0x31, 0x10, 0x00, 0x22};
    return kPads[(frame / 17) % 8];
}

// Opens the sample boss and plays `frames` frames of scripted live input
// without drawing them, as a long session would leave the lab.
bool OpenPlayed(benchmark::State& state, LabController* lab, int frames) {
    std::string error;
    if (!OpenLab(lab, VELDRAKE_SAMPLE_BOSS, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    for (int i = 0; i < frames; ++i) SessionStep(lab->session, ScriptedPad(i), false);
    lab->unsaved = false;  // nothing to autosave when the benchmark ends
    return true;
}

void Close(LabController* lab) {
    std::string autosaved;
    std::string error;
    CloseLab(lab, &autosaved, &error);
}

void BM_RewindTo(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    static LabController lab;
    if (!OpenPlayed(state, &lab, kTenMinutes)) return;
    const int target = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!SeekLab(&lab, target)) state.SkipWithError(lab.notice.text.c_str());
    }
    state.counters["frames_rerun"] = target;
    Close(&lab);
}

void BM_ReloadAtFrame(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    static LabController lab;
    if (!OpenPlayed(state, &lab, static_cast<int>(state.range(0)))) return;
    for (auto _ : state) {
        if (!ReloadLab(&lab)) state.SkipWithError(lab.notice.text.c_str());
    }
    state.counters["frames_rerun"] = static_cast<double>(state.range(0));
    Close(&lab);
}

void BM_PassAtNormalSpeed(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    static LabController lab;
    if (!OpenPlayed(state, &lab, 600)) return;
    int frame = 600;
    for (auto _ : state) RunLabPass(&lab, ScriptedPad(frame++));
    lab.unsaved = false;
    Close(&lab);
}

}  // namespace

BENCHMARK(BM_RewindTo)->Arg(1)->Arg(kTenMinutes / 2)->Arg(kTenMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAtFrame)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassAtNormalSpeed)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
