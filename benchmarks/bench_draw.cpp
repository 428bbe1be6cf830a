// The kit's drawing primitives one by one, at the sizes a frame uses them,
// and a list of 4,096 small alpha sprites drawn by the kit beside the same
// list drawn by SDL2's software renderer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "benchmarks/bench_run_folder.h"
#include "kit/kit.h"
#include "kit/kit_bench.h"
#include "kit/kit_testing.h"

namespace {

constexpr int kSpriteCount = 4096;

// The bench's own image files, loaded in each benchmark's run folder.
struct Images {
    int frame = KitLoadImage("Image\\frame.png", 0);          // 640 x 480, no alpha
    int background = KitLoadImage("Image\\back_ground.png", 0);  // 384 x 448, no alpha
    int shot = KitLoadImage("Image\\shot.png", 0);            // 8 x 8 with alpha
    bool ok() const { return frame > 0 && background > 0 && shot > 0; }
};

// Spread over the playfield, some past its edges, the same list every run.
struct SpriteList {
    std::vector<int> xs, ys;
    SpriteList() : xs(kSpriteCount), ys(kSpriteCount) {
        unsigned seed = 12345u;
        for (int i = 0; i < kSpriteCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            xs[i] = 28 + static_cast<int>((seed >> 8) % 392u);
            seed = seed * 1664525u + 1013904223u;
            ys[i] = 12 + static_cast<int>((seed >> 8) % 456u);
        }
    }
};

// Runs `draw` once per iteration in a run folder with the images loaded.
template <class Draw> void DrawLoop(benchmark::State& state, Draw draw) {
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const Images images;
    if (!images.ok()) {
        state.SkipWithError("the bench's images did not load");
        return;
    }
    for (auto _ : state) {
        draw(images);
        benchmark::ClobberMemory();
    }
}

void BM_FullImage_Opaque(benchmark::State& state) {
    DrawLoop(state, [](const Images& im) { KitDrawImage(0, 0, im.frame, 0); });
}

// The frame image as the scene draws it: transparent flag set, no alpha, so
// pure black is left out.
void BM_FullImage_Transparent(benchmark::State& state) {
    DrawLoop(state, [](const Images& im) { KitDrawImage(0, 0, im.frame, 1); });
}

// Both copies, one partly above the playfield, as in the scene's first frame.
void BM_BackgroundCopies(benchmark::State& state) {
    DrawLoop(state, [](const Images& im) {
        KitDrawImage(32, 20, im.background, 0);
        KitDrawImage(32, -428, im.background, 0);
    });
}

// What a frame starts with: the clear, the frame image keyed and the two
// background images; reading a pixel finishes the frame.
void BM_ClearFrameAndBackground(benchmark::State& state) {
    DrawLoop(state, [](const Images& im) {
        KitClear();
        KitDrawImage(0, 0, im.frame, 1);
        KitDrawImage(32, 20, im.background, 0);
        KitDrawImage(32, -428, im.background, 0);
        benchmark::DoNotOptimize(KitPixel(0, 0));
    });
}

void BM_Sprite8x8_Alpha(benchmark::State& state) {
    DrawLoop(state, [](const Images& im) { KitDrawImage(200, 200, im.shot, 1); });
}

void BM_TextLine(benchmark::State& state) {
    DrawLoop(state, [](const Images&) {
        KitSetFontSize(12);
        KitSetFontThickness(1);
        KitDrawText(448, 0, 0, "x:%d", 320000);
    });
}

void BM_RectOutline(benchmark::State& state) {
    DrawLoop(state, [](const Images&) { KitDrawRect(332, 252, 340, 260, 0, 0); });
}

void BM_Sprites4096_Kit(benchmark::State& state) {
    const SpriteList list;
    DrawLoop(state, [&list](const Images& im) {
        KitClear();
        for (int i = 0; i < kSpriteCount; ++i) KitDrawImage(list.xs[i], list.ys[i], im.shot, 1);
    });
    state.SetItemsProcessed(state.iterations() * kSpriteCount);
}

void BM_Sprites4096_SdlSoftwareRenderer(benchmark::State& state) {
    const SpriteList list;
    BenchRunFolder folder;
    if (!folder.ok()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const Images images;
    void* sdl = KitBenchSdlRendererCreate(images.shot);
    if (sdl == nullptr) {
        state.SkipWithError("SDL's software renderer could not be made");
        return;
    }
    for (auto _ : state) {
        KitBenchSdlRendererDraw(sdl, list.xs.data(), list.ys.data(), kSpriteCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpriteCount);

    // Both sides must have drawn the same picture for the times to compare.
    // SDL's blend rounds by shifting where the kit divides by 255, so a
    // channel may differ by a unit or two, a little more where sprites pile up.
    KitClear();
    for (int i = 0; i < kSpriteCount; ++i) KitDrawImage(list.xs[i], list.ys[i], images.shot, 1);
    int largest = 0;
    for (int y = 0; y < kKitScreenHeight; ++y) {
        for (int x = 0; x < kKitScreenWidth; ++x) {
            const unsigned a = KitPixel(x, y);
            const unsigned b = KitBenchSdlRendererPixel(sdl, x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
                largest = std::max(largest, d < 0 ? -d : d);
            }
        }
    }
    state.counters["max_channel_difference"] = largest;
    KitBenchSdlRendererDestroy(sdl);
}

// The console report, and after it how much longer SDL's renderer took for
// the same sprites than the kit.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark; without,
        // its one run does.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio() const {
        const auto kit = times_.find("BM_Sprites4096_Kit");
        const auto sdl = times_.find("BM_Sprites4096_SdlSoftwareRenderer");
        if (kit == times_.end() || sdl == times_.end() || kit->second <= 0) return;
        std::printf("SDL software renderer / kit, %d 8x8 alpha sprites: %.2f\n", kSpriteCount,
                    sdl->second / kit->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(BM_FullImage_Opaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullImage_Transparent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearFrameAndBackground)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sprite8x8_Alpha);
BENCHMARK(BM_TextLine);
BENCHMARK(BM_RectOutline);
BENCHMARK(BM_Sprites4096_Kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sprites4096_SdlSoftwareRenderer)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
