// What clips and heatmaps cost on a real fight (docs/performance.md):
//
//   media_probe clip BOSS.so OUT.{mp4,webm,gif} [FRAMES [SCALE]]
//       runs FRAMES drawn frames (1770, 30 s, by default) once without and
//       once with the clip, and prints the CPU seconds the clip added (all
//       threads), the wall time, the file's size and the peak memory.
//   media_probe heatmap BOSS.so OUT.png [FRAMES]
//       times drawn frames with and without gathering a heatmap, in turns,
//       and the picture's drawing and writing.
//
// Run from the build folder (the boss's images are looked up there); pin to
// one core with `taskset -c 0` for one-core wall times.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "lab/host/host_fight.h"
#include "lab/media/clip_writer.h"
#include "lab/media/heatmap.h"
#include "lab/media/heatmap_picture.h"

namespace {

constexpr std::uint8_t kFire = 0x10;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

HostFight* Open(const std::string& boss) {
    std::string error;
    HostFight* fight = OpenHostFight(boss, &error);
    if (!fight) std::fprintf(stderr, "media_probe: %s\n", error.c_str());
    return fight;
}

int Clip(const std::string& boss, const std::string& out, int frames, int scale) {
    HostFight* plain = Open(boss);
    if (!plain) return 1;
    double cpu = CpuSeconds(), wall = WallSeconds();
    for (int f = 0; f < frames; ++f) StepHostFight(plain, kFire, true);
    const double runCpu = CpuSeconds() - cpu, runWall = WallSeconds() - wall;
    CloseHostFight(plain);

    HostFight* fight = Open(boss);
    if (!fight) return 1;
    std::string error;
    cpu = CpuSeconds();
    wall = WallSeconds();
    ClipWriter* clip = OpenClip(out, scale, &error);
    if (!clip) {
        std::fprintf(stderr, "media_probe: %s\n", error.c_str());
        return 1;
    }
    for (int f = 0; f < frames; ++f) {
        StepHostFight(fight, kFire, true);
        if (!AddClipFrame(clip, KitFramePixels(), &error)) {
            std::fprintf(stderr, "media_probe: %s\n", error.c_str());
            AbandonClip(clip);
            return 1;
        }
    }
    const double addedCpu = CpuSeconds() - cpu;
    if (!FinishClip(clip, &error)) {
        std::fprintf(stderr, "media_probe: %s\n", error.c_str());
        return 1;
    }
    const double totalCpu = CpuSeconds() - cpu, totalWall = WallSeconds() - wall;
    CloseHostFight(fight);
    struct stat info{};
    stat(out.c_str(), &info);
    std::printf("%s: %d frames x%d\n", out.c_str(), frames, scale);
    std::printf("  run alone       %.2f s CPU, %.2f s wall\n", runCpu, runWall);
    std::printf("  run with clip   %.2f s CPU, %.2f s wall (%.2f s CPU while frames were added)\n", totalCpu,
                totalWall, addedCpu);
    std::printf("  clip's own      %.2f s CPU, %.2f s wall (finishing %.2f s CPU)\n", totalCpu - runCpu,
                totalWall - runWall, totalCpu - addedCpu);
    std::printf("  file            %.2f MB\n", static_cast<double>(info.st_size) / 1e6);
    std::printf("  peak resident   %.1f MB\n", static_cast<double>(PeakResidentKb()) / 1024.0);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int HeatmapCost(const std::string& boss, const std::string& out, int frames) {
    // Two fights step in turns, one gathering a heatmap, so both see the
    // same machine load; each frame's time is taken with the steady clock.
    HostFight* plain = Open(boss);
    HostFight* gathering = Open(boss);
    if (!plain || !gathering) return 1;
    Heatmap heatmap;
    std::vector<double> plainUs, gatheringUs, addUs;
    using Clock = std::chrono::steady_clock;
    auto us = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        StepHostFight(plain, kFire, true);
        auto t1 = Clock::now();
        StepHostFight(gathering, kFire, true);
        auto t2 = Clock::now();
        AddHeatmapFrame(&heatmap, HostFightSimulation(gathering), HostFightLastFrameStats(gathering).hitsOnPlayer,
                        KitFramePixels());
        auto t3 = Clock::now();
        plainUs.push_back(us(t0, t1));
        gatheringUs.push_back(us(t1, t3));
        addUs.push_back(us(t2, t3));
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    const auto t0 = Clock::now();
    std::string error;
    const bool written = WriteHeatmapPng(heatmap, out, &error);
    const auto t1 = Clock::now();
    CloseHostFight(plain);
    CloseHostFight(gathering);
    if (!written) {
        std::fprintf(stderr, "media_probe: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d frames\n", boss.c_str(), frames);
    std::printf("  drawn frame           median %.1f us, mean %.1f us\n", Median(plainUs), mean(plainUs));
    std::printf("  drawn frame + heatmap median %.1f us, mean %.1f us\n", Median(gatheringUs), mean(gatheringUs));
    std::printf("  AddHeatmapFrame alone median %.2f us, mean %.2f us, max %.1f us\n", Median(addUs), mean(addUs),
                *std::max_element(addUs.begin(), addUs.end()));
    std::printf("  picture and PNG       %.1f ms (%s)\n", us(t0, t1) / 1000.0, out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: media_probe clip BOSS.so OUT.{mp4,webm,gif} [FRAMES [SCALE]]\n"
                     "       media_probe heatmap BOSS.so OUT.png [FRAMES]\n");
        return 2;
    }
    const std::string what = argv[1];
    const int frames = argc > 4 ? std::atoi(argv[4]) : 1770;
    KitUseHeadless(1);
    if (KitStart() != 0) {
        std::fprintf(stderr, "media_probe: %s\n", KitStartError());
        return 1;
    }
    int status = 2;
    if (what == "clip") status = Clip(argv[2], argv[3], frames, argc > 5 ? std::atoi(argv[5]) : 1);
    if (what == "heatmap") status = HeatmapCost(argv[2], argv[3], frames);
    KitEnd();
    return status;
}
