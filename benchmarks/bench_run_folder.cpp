#include "benchmarks/bench_run_folder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kit/kit.h"
#include "kit/kit_testing.h"

namespace fs = std::filesystem;

BenchRunFolder::BenchRunFolder() {
    std::error_code error;
    oldDir_ = fs::current_path(error).string();
    dir_ = (fs::temp_directory_path(error) / ("veldrake-bench-" + std::to_string(getpid()))).string();
    fs::remove_all(dir_, error);
    fs::create_directories(fs::path(dir_) / "Image", error);
    fs::copy(VELDRAKE_IMAGE_DIR, fs::path(dir_) / "Image", fs::copy_options::overwrite_existing | fs::copy_options::recursive, error);
    if (error) {
        error_ = "cannot lay out the run folder " + dir_ + ": " + error.message();
        return;
    }
    fs::current_path(dir_, error);
    if (error) {
        error_ = "cannot enter " + dir_ + ": " + error.message();
        return;
    }
    KitUseHeadless(1);
    if (KitStart() != 0) {
        error_ = std::string("the headless kit did not start: ") + KitStartError();
        return;
    }
    kitStarted_ = true;
    KitTestHoldKeys(0);
    KitTestSetClock(0);
    // The frame-rate meter reads the clock; a clock that moves gives it a
    // readout to draw, as the real bench has from its 50th frame on.
    KitTestSetClockStep(17);
}

BenchRunFolder::~BenchRunFolder() {
    if (kitStarted_) KitEnd();
    std::error_code error;
    if (!oldDir_.empty()) fs::current_path(oldDir_, error);
    if (!dir_.empty()) fs::remove_all(dir_, error);
}

FrameTimes::FrameTimes(std::size_t capacity) : seconds_(capacity) {}

void FrameTimes::Add(double seconds) {
    if (count_ < seconds_.size()) seconds_[count_++] = seconds;
}

double FrameTimes::PercentileMicros(double fraction) {
    if (count_ == 0) return 0.0;
    const auto first = seconds_.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(count_);
    const auto nth = first + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(count_ - 1));
    std::nth_element(first, nth, last);
    return *nth * 1e6;
}
