// The lab's speeds on the sample boss: frames with and without drawing, the
// cost of hashing checkpoints, a restart, a seek, and verifying a ten-minute
// recording. Runs on the headless kit from the build folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/commands/replay.h"
#include "lab/engine/recording.h"
#include "lab/engine/state_values.h"
#include "lab/host/host_fight.h"
#include "lab/session/host_process.h"
#include "lab/session/host_session.h"

namespace {

// Ten minutes of the bench's frames.
constexpr int kTenMinutes = 35300;
constexpr std::uint8_t kFire = 0x10;

HostFight* OpenSample(benchmark::State& state) {
    std::string error;
    HostFight* fight = OpenHostFight(LAB_SAMPLE_BOSS, &error);
    if (!fight) state.SkipWithError(error.c_str());
    return fight;
}

// Frames one after another, restarting every ten minutes so the fight's
// input stays within what it has room for.
void RunFrames(benchmark::State& state, bool draw, int hashEvery) {
    HostFight* fight = OpenSample(state);
    if (!fight) return;
    std::string error;
    StateValues values;
    std::uint64_t sink = 0;
    for (auto _ : state) {
        if (HostFightFrame(fight) == kTenMinutes) {
            state.PauseTiming();
            RestartHostFight(fight, &error);
            state.ResumeTiming();
        }
        StepHostFight(fight, kFire, draw);
        if (hashEvery > 0 && HostFightFrame(fight) % hashEvery == 0) {
            TakeStateValues(HostFightSimulation(fight), &values);
            sink += HashStateValues(values).group[kGroupBossShots];
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
    CloseHostFight(fight);
}

void BM_FramesDrawn(benchmark::State& state) { RunFrames(state, true, 0); }
void BM_FramesNotDrawn(benchmark::State& state) { RunFrames(state, false, 0); }
// Checkpoint hashes every 60 frames, as a recording or a verify takes them.
void BM_FramesNotDrawnHashedEvery60(benchmark::State& state) { RunFrames(state, false, 60); }
// The worst case: a hash after every frame.
void BM_FramesNotDrawnHashedEveryFrame(benchmark::State& state) { RunFrames(state, false, 1); }

// A fresh copy of the library, dlopen, DLL_Create, the images (already
// decoded: the fight keeps an unchanged image), the player placed.
void BM_Restart(benchmark::State& state) {
    HostFight* fight = OpenSample(state);
    if (!fight) return;
    std::string error;
    for (auto _ : state) {
        if (!RestartHostFight(fight, &error)) state.SkipWithError(error.c_str());
    }
    CloseHostFight(fight);
}

// Opening from scratch: reading the file and its digest as well.
void BM_Open(benchmark::State& state) {
    std::string error;
    for (auto _ : state) {
        HostFight* fight = OpenHostFight(LAB_SAMPLE_BOSS, &error);
        if (!fight) {
            state.SkipWithError(error.c_str());
            break;
        }
        CloseHostFight(fight);
    }
}

// Seeking to a frame re-runs the input from a fresh plug-in.
void BM_SeekTo(benchmark::State& state) {
    HostFight* fight = OpenSample(state);
    if (!fight) return;
    const int target = static_cast<int>(state.range(0));
    for (int f = 0; f < target; ++f) StepHostFight(fight, kFire, false);
    std::string error;
    for (auto _ : state) {
        if (!SeekHostFight(fight, target, &error)) state.SkipWithError(error.c_str());
    }
    CloseHostFight(fight);
}

// Records ten minutes, then times verifying them as `verify` does: a plug-in
// host started, the replay without drawing, a hash at every checkpoint
// compared, the host ended.
void BM_VerifyTenMinutes(benchmark::State& state) {
    HostFight* fight = OpenSample(state);
    if (!fight) return;
    Recording recording;
    recording.input.assign(kTenMinutes, kFire);
    StateValues values;
    for (int f = 0; f < kTenMinutes; ++f) {
        StepHostFight(fight, kFire, false);
        if ((f + 1) % 60 == 0 || f + 1 == kTenMinutes) {
            TakeStateValues(HostFightSimulation(fight), &values);
            AddRecordingCheckpoint(&recording, static_cast<std::uint32_t>(f + 1), values);
        }
    }
    state.counters["recording_bytes"] = static_cast<double>(EncodeRecording(recording).size());
    CloseHostFight(fight);
    HostSessionOptions options;
    options.checkpointInterval = 0;
    for (auto _ : state) {
        HostOpenFailure how;
        std::string error;
        HostFailure failure;
        HostSession* host = OpenHostSession(LAB_SAMPLE_BOSS, options, &how, &error, &failure);
        if (host == nullptr) {
            state.SkipWithError(error.c_str());
            break;
        }
        const ReplayResult result = ReplayAndCompare(host, recording, nullptr);
        if (!result.same || !result.finished) state.SkipWithError("the replay differs");
        CloseHostSession(host);
    }
    state.SetItemsProcessed(state.iterations() * kTenMinutes);
}

}  // namespace

BENCHMARK(BM_FramesDrawn);
BENCHMARK(BM_FramesNotDrawn);
BENCHMARK(BM_FramesNotDrawnHashedEvery60);
BENCHMARK(BM_FramesNotDrawnHashedEveryFrame);
BENCHMARK(BM_Restart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekTo)->Arg(600)->Arg(3540)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyTenMinutes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The bench's images are read from Image/ in the build folder.
    if (chdir(LAB_BENCH_RUN_DIR) != 0) {
        std::perror(LAB_BENCH_RUN_DIR);
        return 1;
    }
    KitUseHeadless(1);
    if (KitStart() != 0) {
        std::fprintf(stderr, "cannot start the kit: %s\n", KitStartError());
        return 1;
    }
    SetLabHostProgram(LAB_PROGRAM);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    KitEnd();
    return 0;
}
