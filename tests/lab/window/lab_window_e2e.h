// The lab's window on the virtual X screen, for the end-to-end tests: a
// run folder of its own with the bench's images and a boss copied in, the
// lab started there (its own state folder, so nothing one test leaves is
// seen by the next), real keys through xdotool, and the frame numbers its
// screenshots are named after.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "x_session.h"

namespace fs = std::filesystem;

inline const std::string kBuild = VELDRAKE_BUILD_DIR;
inline const std::string kTools = VELDRAKE_TEST_TOOLS;



// A frame read back from a PNG, 0x00RRGGBB a pixel.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

inline Frame LoadPng(const std::string& path) {
    Frame frame;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return frame;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return frame;
    frame.width = rgb->w;
    frame.height = rgb->h;
    for (int y = 0; y < rgb->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(rgb->pixels) + y * rgb->pitch);
        for (int x = 0; x < rgb->w; ++x) frame.pixels.push_back(row[x] & 0xFFFFFFu);
    }
    SDL_FreeSurface(rgb);
    return frame;
}

// Frames compared outside the frame-rate readout, which measures the wall
// clock between drawn frames and is reset by a rewind.
inline bool SameOutsideReadout(const Frame& a, const Frame& b) {
    if (a.width != 640 || a.height != 480 || b.width != 640 || b.height != 480) return false;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x >= 560 && y >= 455) continue;
            if (a.pixels[static_cast<std::size_t>(y * 640 + x)] != b.pixels[static_cast<std::size_t>(y * 640 + x)]) {
                return false;
            }
        }
    }
    return true;
}

class LabWindowE2E : public ::testing::Test {
protected:
    // The boss copied into the run folder, and the name it gets there.
    virtual std::string BossSource() const { return kBuild + "/libQuorvane.so"; }
    virtual std::string BossName() const { return "libQuorvane.so"; }

    void SetUp() override {
        runDir_ = fs::temp_directory_path() /
                  ("veldrake-lab-e2e-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                   std::to_string(getpid()));
        fs::remove_all(runDir_);
        fs::create_directories(runDir_);
        fs::copy(kBuild + "/Image", runDir_ / "Image", fs::copy_options::recursive);
        fs::copy(BossSource(), runDir_ / BossName());
        // The window's remembered layout and files: this run's own.
        setenv("XDG_STATE_HOME", runDir_.c_str(), 1);
    }
    void TearDown() override {
        if (lab_.pid > 0) WaitForExit(lab_, 0);
        if (!HasFailure()) fs::remove_all(runDir_);
    }
    std::string Dir() const { return runDir_.string(); }
    std::string Stderr() const { return ReadFile(Dir() + "/stderr.txt"); }

    void Start(const char* display) {
        lab_ = Spawn({kBuild + "/veldrake-lab", Dir() + "/" + BossName()}, Dir(), display ? display : "");
    }
    unsigned long WaitForWindow() {
        for (int i = 0; i < 100; ++i) {
            const std::string ids =
                Capture("xdotool search --onlyvisible --name '^veldrake-lab - ' 2>/dev/null");
            if (!ids.empty()) return std::strtoul(ids.c_str(), nullptr, 10);
            SleepSeconds(0.1);
        }
        ADD_FAILURE() << "no lab window; stderr: " << Stderr();
        return 0;
    }
    void Key(const std::string& key, double settle = 0.3) {
        Capture("xdotool key " + key);
        SleepSeconds(settle);
    }
    // F12 writes the frame as libQuorvane-frame<N>.png in the run folder;
    // the frame number it was taken at is in the name.
    std::vector<int> ScreenshotFrames() const {
        std::vector<int> frames;
        for (const auto& entry : fs::directory_iterator(runDir_)) {
            int frame = -1;
            const std::string stem = BossName().substr(0, BossName().find('.'));
            if (std::sscanf(entry.path().filename().c_str(), (stem + "-frame%d.png").c_str(), &frame) == 1) {
                frames.push_back(frame);
            }
        }
        std::sort(frames.begin(), frames.end());
        return frames;
    }
    std::string ShotPath(int frame) const {
        return Dir() + "/" + BossName().substr(0, BossName().find('.')) + "-frame" + std::to_string(frame) + ".png";
    }

    fs::path runDir_;
    Process lab_;
};

