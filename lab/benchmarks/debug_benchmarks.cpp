// The lab debugger's speeds on a generated boss of about 5,000 lines
// (lab/benchmarks/large_boss), built as the boss template builds one (-O2 -g):
// listing its variables at load, compiling and reading 200 watches a pass
// (in this process and from another one, as the lab reads its host), and
// taking a backtrace of a host that hangs inside the boss.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lab/debug/backtrace.h"
#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"
#include "plugin/boss_plugin.h"
#include "tests/lab/debug/faulting_host.h"

namespace {

bool OpenLargeBoss(DebugInfo* info, std::string* error) {
    const int fd = open(LARGE_BOSS, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " LARGE_BOSS;
        return false;
    }
    const bool opened = ReadDebugInfo(fd, info, error);
    close(fd);
    return opened;
}

// 200 of the boss's variables: counters, a field of an array element, and a
// function static in each of its pattern blocks.
std::vector<std::string> TwoHundredWatches() {
    std::vector<std::string> names;
    for (int file = 0; file < 10; ++file) {
        for (int block = 0; block < 10; ++block) {
            const std::string space = "pattern_" + std::to_string(file) + "_" + std::to_string(block) + "::";
            names.push_back(space + "g_counter");
            names.push_back(block % 2 ? space + "g_emitters[1].angle" : space + "Step()::steps");
        }
    }
    return names;
}

void ListVariables(benchmark::State& state) {
    std::size_t variables = 0;
    for (auto _ : state) {
        DebugInfo info;
        std::string error;
        if (!OpenLargeBoss(&info, &error)) return state.SkipWithError(error.c_str());
        variables = info.variables.size();
        benchmark::DoNotOptimize(info);
    }
    state.counters["variables"] = static_cast<double>(variables);
}
BENCHMARK(ListVariables)->Unit(benchmark::kMillisecond);

void CompileTwoHundredWatches(benchmark::State& state) {
    DebugInfo info;
    std::string error;
    if (!OpenLargeBoss(&info, &error)) return state.SkipWithError(error.c_str());
    const std::vector<std::string> names = TwoHundredWatches();
    for (auto _ : state) {
        std::vector<WatchPath> watches(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!CompileWatch(info, names[i], &watches[i], &error))
                return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(watches);
    }
}
BENCHMARK(CompileTwoHundredWatches)->Unit(benchmark::kMicrosecond);

// The boss loaded here and run a few frames, its 200 watches compiled.
struct LoadedBoss {
    DebugInfo info;
    std::vector<WatchPath> watches;
    std::uint64_t bias = 0;
};

bool LoadLargeBoss(LoadedBoss* boss, std::string* error) {
    if (!OpenLargeBoss(&boss->info, error)) return false;
    void* library = dlopen(LARGE_BOSS, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) {
        *error = "cannot load " LARGE_BOSS;
        return false;
    }
    boss->bias = map->l_addr;
    auto create = reinterpret_cast<decltype(&DLL_Create)>(dlsym(library, "_Z10DLL_CreatePiS_"));
    auto update = reinterpret_cast<decltype(&DLL_Update)>(dlsym(library, "_Z10DLL_UpdateP4BossP6Player"));
    static int slot;
    Player player{};
    Boss* created = create(&slot, &slot);
    for (int frame = 0; frame < 100; ++frame) update(created, &player);
    for (const std::string& name : TwoHundredWatches()) {
        boss->watches.emplace_back();
        if (!CompileWatch(boss->info, name, &boss->watches.back(), error)) return false;
    }
    return true;
}

void ReadTwoHundredWatches(benchmark::State& state, bool fromAnotherProcess) {
    static LoadedBoss boss;
    static std::string error;
    static const bool loaded = LoadLargeBoss(&boss, &error);
    if (!loaded) return state.SkipWithError(error.c_str());
    pid_t child = -1;
    MemoryReader reader = InProcessMemoryReader();
    if (fromAnotherProcess) {
        // A copy of this process stands for the host: same addresses, its
        // own memory, read with process_vm_readv.
        child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        reader = ProcessMemoryReader(child);
    }
    std::vector<WatchValue> values;
    for (auto _ : state) {
        ReadWatches(boss.info, boss.watches, boss.bias, reader, &values);
        benchmark::DoNotOptimize(values);
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    for (const WatchValue& value : values)
        if (!value.readable) return state.SkipWithError("a watch read as unreadable");
}
BENCHMARK_CAPTURE(ReadTwoHundredWatches, InProcess, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadTwoHundredWatches, FromAnotherProcess, true)->Unit(benchmark::kMicrosecond);

// A host hung inside the boss: registers captured by its handler, the boss
// loaded from a memfd, as the lab's host runs it.
void UnwindHungHost(benchmark::State& state, bool fromPcs) {
    setenv("LARGE_BOSS_SPIN", "1", 1);
    FaultingHost host;
    std::string error;
    const bool started = FaultingHostStart(&host, LARGE_BOSS, true, &error);
    unsetenv("LARGE_BOSS_SPIN");
    if (!started) {
        FaultingHostStop(&host);
        return state.SkipWithError(error.c_str());
    }
    BossImage boss{host.bossFd, std::string("/memfd:") + kBossMemfdName + " (deleted)", "LargeBoss.so"};
    const std::vector<std::uint64_t> pcs(host.capture->pcs, host.capture->pcs + host.capture->pcCount);
    std::string summary;
    std::size_t frames = 0;
    for (auto _ : state) {
        const std::vector<CodeFrame> trace =
            fromPcs ? SymbolizeAddresses(host.pid, pcs, boss, ThreadPc(host.capture->regs), &error)
                    : UnwindProcess(host.pid, host.capture->regs, boss, 64, &error);
        summary = BacktraceSummary(trace);
        frames = trace.size();
    }
    FaultingHostStop(&host);
    state.SetLabel(summary);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK_CAPTURE(UnwindHungHost, UnwindProcess, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnwindHungHost, SymbolizeAddresses, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
