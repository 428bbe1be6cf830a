// The controller on a headless session, as the window's tests share it: a
// scratch folder, a boss installed there as a rebuild would put it, and live
// play frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/engine/state_values.h"
#include "lab/session/host_process.h"
#include "lab/workbench/lab_controller.h"
#include "sim/simulation.h"

namespace fs = std::filesystem;


inline const std::string kBuilds = LAB_WORKBENCH_TEST_OUT;

// Frame pixels, less the frame-rate readout's corner: the readout measures
// the clock between drawn frames, which is not part of the session.
inline std::vector<std::uint32_t> FramePixelsOutsideReadout() {
    std::vector<std::uint32_t> pixels;
    const std::uint32_t* frame = KitFramePixels();
    for (int y = 0; y < kKitScreenHeight; ++y) {
        for (int x = 0; x < kKitScreenWidth; ++x) {
            if (x >= 560 && y >= 455) continue;
            pixels.push_back(frame[y * kKitScreenWidth + x]);
        }
    }
    return pixels;
}

inline StateHashes RecordsNow(const LabController* lab) {
    StateValues values;
    TakeStateValues(LabSimulation(lab), &values);
    return HashStateValues(values);
}

// A fight that moves, fires and slows in turn, so rewinds have something to
// get wrong.
inline std::uint8_t ScriptedPad(int frame) {
    static const std::uint8_t kPads[] = {0x10, 0x12, 0x14, 0x18, 0x31, 0x10, 0x00, 0x22};
    return kPads[(frame / 17) % 8];
}

class LabControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLabHostProgram(LAB_PROGRAM);
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestSetClock(0);
        KitTestSetClockStep(0);
        dir_ = fs::temp_directory_path() /
               ("lab_window_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        lab_ = new LabController{};
    }
    void TearDown() override {
        if (lab_->session != nullptr) {
            std::string autosaved;
            std::string error;
            lab_->unsaved = false;
            CloseLab(lab_, &autosaved, &error);
        }
        delete lab_;
        KitEnd();
        fs::remove_all(dir_);
    }

    // Puts one build of the drift boss at a fixed path, as a rebuild would.
    std::string InstallBuild(const std::string& variant) {
        return InstallFile(fs::path(kBuilds) / variant / "DriftBoss.so", "DriftBoss.so");
    }

    std::string InstallFile(const fs::path& from, const std::string& name) {
        const fs::path target = dir_ / name;
        const fs::path staged = dir_ / (name + ".new");
        fs::copy_file(from, staged, fs::copy_options::overwrite_existing);
        fs::rename(staged, target);
        return target.string();
    }

    void Open(const std::string& boss, double hangSeconds = 2.0) {
        std::string error;
        LabOptions options;
        options.hangSeconds = hangSeconds;
        ASSERT_TRUE(OpenLab(lab_, boss, options, &error)) << error;
    }

    // Frames played with live input, one a pass, as the window does at x1.
    void PlayLive(int frames, std::uint8_t (*pad)(int) = ScriptedPad) {
        for (int i = 0; i < frames; ++i) {
            SetPaused(&lab_->time, true);
            RequestSingleStep(&lab_->time);
            RunLabPass(lab_, pad(LabFrame(lab_)));
        }
    }

    fs::path dir_;
    LabController* lab_ = nullptr;
};

