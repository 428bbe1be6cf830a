// The panels on a headless session, for the window's tests that drive them:
// the kit headless, the lab's host program, a scratch folder holding a copy
// of the boss (its autosaves and watch list land beside it), and the
// controller's live play.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "lab/session/host_process.h"
#include "panel_driver.h"

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLabHostProgram(LAB_PROGRAM);
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestSetClock(0);
        KitTestSetClockStep(0);
        dir_ = std::filesystem::temp_directory_path() /
               ("lab_panel_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        driver_.reset();
        KitEnd();
        std::filesystem::remove_all(dir_);
    }

    // Opens the panels on a copy of `boss` named `name` in the scratch folder.
    PanelDriver& Open(const std::string& boss, const std::string& name, int width = 1020, int height = 630) {
        const std::filesystem::path target = dir_ / name;
        std::filesystem::copy_file(boss, target, std::filesystem::copy_options::overwrite_existing);
        driver_ = std::make_unique<PanelDriver>(width, height);
        std::string error;
        EXPECT_TRUE(driver_->Open(target.string(), &error)) << error;
        return *driver_;
    }

    // Frames of live play, one a pass, as the window runs at x1.
    void Play(int frames, std::uint8_t pad = 0x10) {
        LabController* lab = driver_->lab();
        for (int i = 0; i < frames; ++i) {
            SetPaused(&lab->time, true);
            RequestSingleStep(&lab->time);
            RunLabPass(lab, pad);
        }
        driver_->Frame();
    }

    std::filesystem::path dir_;
    std::unique_ptr<PanelDriver> driver_;
};
