// Preloaded into the real bench (LD_PRELOAD) by tools/pacing_probe.sh: it
// stands in front of SDL_RenderPresent (or, full screen without a GPU,
// SDL_UpdateWindowSurfaceRects), which the kit calls once per pass,
// and notes when each present begins. At exit it writes what it saw to the
// file named by VELDRAKE_PROBE_OUT:
//   passes, the median, 99th percentile and longest pass period, the CPU
//   the process used between its first and last present in percent of one
//   core, the time from spawn (VELDRAKE_PROBE_SPAWN_NS, CLOCK_REALTIME
//   nanoseconds, set by whoever started it) to the first finished present,
//   the peak resident memory (VmHWM), and the heap allocations the process
//   made (malloc and its kin, by any library) from its 10th present to its
//   last, split three ways: on the bench's thread inside the SDL calls that
//   talk to the display (event pump, texture upload, clear, copy, present),
//   on the bench's thread outside them (the bench's own code and anything
//   else it calls), and on other threads (the display driver's workers).
// Nothing here allocates while the bench runs: the timestamps go into a
// static array.
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SDL_Renderer;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr int kMaxPasses = 1 << 18;  // over an hour at 17 ms a pass

long long g_presentStartNs[kMaxPasses];
long long g_periodNs[kMaxPasses];
int g_passes = 0;
long long g_firstPresentDoneRealNs = 0;
long long g_firstCpuNs = -1;
long long g_lastCpuNs = 0;

// Allocations the first frames make (the face is built in the first) are
// not counted against the frames.
constexpr int kSettlePresents = 10;
enum Where { kInSdl, kOutsideSdl, kOtherThread, kWhereCount };
std::atomic<long> g_allocations[kWhereCount];
long g_allocationsAtSettle[kWhereCount];
long g_allocationsAtLast[kWhereCount];
bool g_settled = false;

// Thread-local without a lazily allocated block: initial-exec suits a
// library that is loaded at start.
__thread int t_isBenchThread __attribute__((tls_model("initial-exec"))) = 0;
__thread int t_sdlDepth __attribute__((tls_model("initial-exec"))) = 0;

void CountAllocation() {
    const Where where = !t_isBenchThread ? kOtherThread : t_sdlDepth > 0 ? kInSdl : kOutsideSdl;
    g_allocations[where].fetch_add(1, std::memory_order_relaxed);
}

void SnapshotAllocations(long* into) {
    for (int i = 0; i < kWhereCount; ++i) into[i] = g_allocations[i].load(std::memory_order_relaxed);
}

// Finds the real SDL function behind one of ours, once.
template <class Fn> Fn Real(Fn& cache, const char* name) {
    if (cache == nullptr) {
        cache = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        if (cache == nullptr) std::abort();  // no SDL behind us: nothing to measure
    }
    return cache;
}

// Marks the calling thread as inside SDL for the call's length.
struct InSdl {
    InSdl() { ++t_sdlDepth; }
    ~InSdl() { --t_sdlDepth; }
    InSdl(const InSdl&) = delete;
    InSdl& operator=(const InSdl&) = delete;
};

long long NowNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// User and system time of every thread of the process.
long long CpuNs() { return NowNs(CLOCK_PROCESS_CPUTIME_ID); }

long long PeakResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
    }
    std::fclose(status);
    return kb;
}

double PercentileMs(long long* values, int count, double fraction) {
    long long* nth = values + static_cast<int>(fraction * (count - 1));
    std::nth_element(values, nth, values + count);
    return static_cast<double>(*nth) / 1e6;
}

__attribute__((destructor)) void WriteReport() {
    const char* path = std::getenv("VELDRAKE_PROBE_OUT");
    if (path == nullptr || *path == '\0') return;
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) return;
    std::fprintf(out, "presents %d\n", g_passes);
    const int periods = std::min(g_passes, kMaxPasses) - 1;
    if (periods > 0) {
        for (int i = 0; i < periods; ++i) {
            g_periodNs[i] = g_presentStartNs[i + 1] - g_presentStartNs[i];
        }
        std::fprintf(out, "period_median_ms %.3f\n", PercentileMs(g_periodNs, periods, 0.50));
        std::fprintf(out, "period_p99_ms %.3f\n", PercentileMs(g_periodNs, periods, 0.99));
        std::fprintf(out, "period_max_ms %.3f\n", PercentileMs(g_periodNs, periods, 1.0));
        const long long span = g_presentStartNs[periods] - g_presentStartNs[0];
        if (span > 0 && g_firstCpuNs >= 0) {
            std::fprintf(out, "cpu_percent_of_one_core %.2f\n",
                         100.0 * static_cast<double>(g_lastCpuNs - g_firstCpuNs) / static_cast<double>(span));
        }
    }
    if (g_settled) {
        static const char* const kNames[kWhereCount] = {"in_sdl_display_calls", "outside_sdl",
                                                        "other_threads"};
        for (int i = 0; i < kWhereCount; ++i) {
            std::fprintf(out, "heap_allocations_after_present_%d_%s %ld\n", kSettlePresents, kNames[i],
                         g_allocationsAtLast[i] - g_allocationsAtSettle[i]);
        }
    }
    const char* spawn = std::getenv("VELDRAKE_PROBE_SPAWN_NS");
    if (spawn != nullptr && g_firstPresentDoneRealNs != 0) {
        std::fprintf(out, "startup_to_first_present_ms %.1f\n",
                     static_cast<double>(g_firstPresentDoneRealNs - std::atoll(spawn)) / 1e6);
    }
    std::fprintf(out, "peak_resident_kb %lld\n", PeakResidentKb());
    std::fclose(out);
}

}  // namespace

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Notes the start of a present, runs it as a display call, and notes when the
// first one has finished.
template <typename Present>
void NotePresent(Present present) {
    t_isBenchThread = 1;
    const long long start = NowNs(CLOCK_MONOTONIC);
    if (g_passes < kMaxPasses) g_presentStartNs[g_passes] = start;
    const long long cpu = CpuNs();
    if (g_firstCpuNs < 0) g_firstCpuNs = cpu;
    if (g_passes < kMaxPasses) g_lastCpuNs = cpu;
    if (g_passes == kSettlePresents) {
        SnapshotAllocations(g_allocationsAtSettle);
        g_settled = true;
    }
    SnapshotAllocations(g_allocationsAtLast);
    ++g_passes;
    {
        InSdl inside;
        present();
    }
    if (g_firstPresentDoneRealNs == 0) g_firstPresentDoneRealNs = NowNs(CLOCK_REALTIME);
}

}  // namespace

PROBE_EXPORT void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = nullptr;
    Real(real, "SDL_RenderPresent");
    NotePresent([&] { real(renderer); });
}

// Full screen without a GPU: the kit scales the frame into the window's own
// pixels and presents with one of these instead. SDL's software renderer
// calls them from inside SDL, where a preload does not reach, so no present
// is counted twice.
PROBE_EXPORT int SDL_UpdateWindowSurface(void* window) {
    static int (*real)(void*) = nullptr;
    Real(real, "SDL_UpdateWindowSurface");
    int result = 0;
    NotePresent([&] { result = real(window); });
    return result;
}

PROBE_EXPORT int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*real)(void*, const void*, int) = nullptr;
    Real(real, "SDL_UpdateWindowSurfaceRects");
    int result = 0;
    NotePresent([&] { result = real(window, rects, count); });
    return result;
}

PROBE_EXPORT void* SDL_GetWindowSurface(void* window) {
    static void* (*real)(void*) = nullptr;
    InSdl inside;
    return Real(real, "SDL_GetWindowSurface")(window);
}

// The other calls of a pass that reach the display server or the driver.
PROBE_EXPORT int SDL_PollEvent(void* event) {
    static int (*real)(void*) = nullptr;
    InSdl inside;
    return Real(real, "SDL_PollEvent")(event);
}

PROBE_EXPORT void SDL_PumpEvents(void) {
    static void (*real)(void) = nullptr;
    InSdl inside;
    Real(real, "SDL_PumpEvents")();
}

PROBE_EXPORT void SDL_JoystickUpdate(void) {
    static void (*real)(void) = nullptr;
    InSdl inside;
    Real(real, "SDL_JoystickUpdate")();
}

PROBE_EXPORT int SDL_UpdateTexture(void* texture, const void* rect, const void* pixels, int pitch) {
    static int (*real)(void*, const void*, const void*, int) = nullptr;
    InSdl inside;
    return Real(real, "SDL_UpdateTexture")(texture, rect, pixels, pitch);
}

PROBE_EXPORT int SDL_RenderClear(SDL_Renderer* renderer) {
    static int (*real)(SDL_Renderer*) = nullptr;
    InSdl inside;
    return Real(real, "SDL_RenderClear")(renderer);
}

PROBE_EXPORT int SDL_RenderCopy(SDL_Renderer* renderer, void* texture, const void* from, const void* to) {
    static int (*real)(SDL_Renderer*, void*, const void*, const void*) = nullptr;
    InSdl inside;
    return Real(real, "SDL_RenderCopy")(renderer, texture, from, to);
}

// The preloaded definitions come first for the bench and every library it
// loads.
extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
    CountAllocation();
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    CountAllocation();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    CountAllocation();
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
