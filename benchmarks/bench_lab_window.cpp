// The lab's window operations, headless, with the plug-in in its host
// process as the window runs it: reaching frames of a long session (from the
// nearest snapshot), a hot reload that re-runs 10,000 frames, and one pass at
// x1 (the host's frame, the records copied back, the hit-box layer, graphs),
// and the practice loop's way back to its start.
//
// The seek benchmarks report the mean in the table and the slowest seek in
// the "slowest_ms" counter; the snapshot count and their memory are counters
// too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "benchmarks/bench_run_folder.h"
#include "lab/session/host_process.h"
#include "lab/session/host_session.h"
#include "lab/workbench/lab_controller.h"

namespace {

constexpr int kTenMinutes = 35300;  // 600 s of 17 ms passes
constexpr int kHour = 211800;

// A fight that moves, fires and slows in turn.
std::uint8_t ScriptedPad(int frame) {
    static const std::uint8_t kPads[] = {0x10, 0x12, 0x14, 0x18, 0x31, 0x10, 0x00, 0x22};
    return kPads[(frame / 17) % 8];
}

// Opens the boss and plays `frames` frames of scripted live input in one
// run on the host, as a long session leaves the lab (its snapshots too).
bool OpenPlayed(benchmark::State& state, LabController* lab, const char* boss, int frames) {
    std::string error;
    if (!OpenLab(lab, boss, LabOptions{}, &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    int dropped = 0;
    for (int i = 0; i < frames; ++i) AppendHostSessionPads(lab->session, i, ScriptedPad(i), 1, &dropped);
    HostAdvance advance;
    if (!StartHostAdvance(lab->session, frames, advance) || WaitHostSession(lab->session) != HostPoll::kDone) {
        state.SkipWithError("the session did not play");
        return false;
    }
    lab->unsaved = false;  // nothing to autosave when the benchmark ends
    return true;
}

void Close(LabController* lab) {
    std::string autosaved;
    std::string error;
    CloseLab(lab, &autosaved, &error);
}

// Resident and proportional set size of the snapshot processes, from
// /proc/<pid>/smaps_rollup, in MB.
void SnapshotMemory(const LabController* lab, double* rssMb, double* pssMb) {
    *rssMb = *pssMb = 0;
    for (int pid : HostSessionSnapshotPids(lab->session)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line)) {
            const double kb = std::atof(line.c_str() + std::min<std::size_t>(line.size(), 4));
            if (line.rfind("Rss:", 0) == 0) *rssMb += kb / 1024.0;
            if (line.rfind("Pss:", 0) == 0) *pssMb += kb / 1024.0;
        }
    }
}

// Seeks to frames spread over the whole session, in an order that jumps
// back and forth (a fixed sequence, so runs compare).
void SeekAround(benchmark::State& state, const char* boss, int frames) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    static LabController lab;
    if (!OpenPlayed(state, &lab, boss, frames)) return;
    unsigned seed = 12345;
    double slowest = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const int target = static_cast<int>((seed >> 8) % static_cast<unsigned>(frames + 1));
        const auto start = std::chrono::steady_clock::now();
        if (!SeekLab(&lab, target)) state.SkipWithError(lab.notice.text.c_str());
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double rss = 0;
    double pss = 0;
    SnapshotMemory(&lab, &rss, &pss);
    state.counters["slowest_ms"] = slowest;
    state.counters["snapshots"] = HostSessionSnapshotCount(lab.session);
    state.counters["snapshot_rss_mb"] = rss;
    state.counters["snapshot_pss_mb"] = pss;
    Close(&lab);
}

void BM_SeekTenMinutes(benchmark::State& state) { SeekAround(state, VELDRAKE_SAMPLE_BOSS, kTenMinutes); }
void BM_SeekHour(benchmark::State& state) { SeekAround(state, VELDRAKE_SAMPLE_BOSS, kHour); }
void BM_SeekHourStress4096(benchmark::State& state) {
    setenv("VELDRAKE_STRESS_SHOTS", "4096", 1);
    SeekAround(state, VELDRAKE_STRESS_BOSS, kHour);
}

void BM_ReloadAtFrame(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    static LabController lab;
    if (!OpenPlayed(state, &lab, VELDRAKE_SAMPLE_BOSS, static_cast<int>(state.range(0)))) return;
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
    if (!OpenPlayed(state, &lab, VELDRAKE_SAMPLE_BOSS, 600)) return;
    int frame = 600;
    for (auto _ : state) RunLabPass(&lab, ScriptedPad(frame++));
    lab.unsaved = false;
    Close(&lab);
}

// The practice loop's way back to A after an attempt ended at B, B this
// many frames after A: the attempt's frames are played on the session at
// once (live input, as a player's), the last by a pass, whose end goes back
// to A; the practice times that way back itself.
void BM_PracticeBackAtA(benchmark::State& state) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const int distance = static_cast<int>(state.range(0));
    constexpr int kFrom = 600;
    static LabController lab;
    if (!OpenPlayed(state, &lab, VELDRAKE_SAMPLE_BOSS, kFrom + distance)) return;
    SetClipIn(&lab.clipRange, kFrom);
    SetClipOut(&lab.clipRange, kFrom + distance);
    if (!StartLabPractice(&lab)) {
        state.SkipWithError(lab.notice.text.c_str());
        return;
    }
    double slowest = 0;
    for (auto _ : state) {
        int dropped = 0;
        AppendHostSessionPads(lab.session, kFrom, 0x10, distance - 1, &dropped);
        if (!StartHostAdvance(lab.session, kFrom + distance - 1, HostAdvance{}) ||
            WaitHostSession(lab.session) != HostPoll::kDone) {
            state.SkipWithError("the attempt did not play");
            break;
        }
        const int attempts = lab.practice.attempts;
        SetPaused(&lab.time, true);
        RequestSingleStep(&lab.time);
        RunLabPass(&lab, 0x10);
        if (lab.practice.attempts != attempts + 1 || LabFrame(&lab) != kFrom) {
            state.SkipWithError("the attempt did not end back at A");
            break;
        }
        state.SetIterationTime(lab.practice.lastReturnMs / 1000.0);
        slowest = std::max(slowest, lab.practice.lastReturnMs);
    }
    state.counters["slowest_ms"] = slowest;
    StopLabPractice(&lab);
    lab.unsaved = false;
    Close(&lab);
}

}  // namespace

BENCHMARK(BM_PracticeBackAtA)->Arg(60)->Arg(3000)->Arg(30000)->Iterations(10)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekTenMinutes)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekHour)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekHourStress4096)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAtFrame)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassAtNormalSpeed)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    SetLabHostProgram(LAB_PROGRAM);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
