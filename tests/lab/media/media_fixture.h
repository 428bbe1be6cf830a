// What the clip and heatmap tests share: the test plug-ins, a scratch
// folder, a headless kit, a run folder whose images hold a handful of
// colours, and a fight run in process frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lab/host/host_fight.h"

struct Simulation;

// tests/lab/media/lib<name>.so in the build folder
std::string MediaPlugin(const std::string& name);

constexpr std::size_t kFramePixels = 640 * 480;

// A folder of its own, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// Writes Image/ into `folder` with the bench's four images and the test
// boss's two, all in a few flat colours and none with alpha, so that every
// drawn frame holds far fewer than 256 colours.
void WriteFewColourImages(const std::string& folder);

struct FrameView {
    int frame;  // from 0
    const std::uint32_t* pixels;
    const Simulation* simulation;
    const FrameStats& stats;
};

// Runs `frames` drawn frames of the boss with the pad held, from the current
// working folder (where the images are looked up). False with a failure
// recorded when the boss does not open.
bool RunHostFrames(const std::string& boss, int frames, std::uint8_t pad,
                   const std::function<void(const FrameView&)>& onFrame);

// A headless kit for each test; optionally run from another folder.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Works from `folder` until the test ends.
    void RunIn(const std::string& folder);

private:
    std::string startFolder_;
};

// A PNG file's pixels as 0x00RRGGBB, empty when it cannot be read.
std::vector<std::uint32_t> ReadPng(const std::string& path, int* width, int* height);

// Peak signal-to-noise ratio of b against a over the three channels, in dB
// (infinite when equal).
double Psnr(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);
