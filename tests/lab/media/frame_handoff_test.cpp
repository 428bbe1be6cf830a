// The clip writer's handoff to its encoding thread: every frame worked off
// once, in order, from its own copy; a failure stops it and is told to the
// caller; going away with frames still waiting neither hangs nor works them.
#include "lab/media/frame_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPixels = 1000;

TEST(FrameHandoffTest, EveryFrameIsWorkedOffInOrderFromItsOwnCopy) {
    std::vector<std::uint32_t> seen;
    FrameHandoff handoff(kPixels, [&seen](const std::uint32_t* pixels, std::string*) {
        // Slower than the caller, so that it waits for free slots.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (std::size_t i = 1; i < kPixels; ++i) {
            if (pixels[i] != pixels[0]) return false;
        }
        seen.push_back(pixels[0]);
        return true;
    });
    std::vector<std::uint32_t> frame(kPixels);
    std::string error;
    for (std::uint32_t f = 0; f < 20; ++f) {
        std::fill(frame.begin(), frame.end(), f);
        ASSERT_TRUE(handoff.Add(frame.data(), &error)) << error;
        std::fill(frame.begin(), frame.end(), 0xDEADu);  // the caller's buffer is its own again
    }
    ASSERT_TRUE(handoff.Drain(&error)) << error;
    std::vector<std::uint32_t> expected(20);
    for (std::uint32_t f = 0; f < 20; ++f) expected[f] = f;
    EXPECT_EQ(seen, expected);
}

TEST(FrameHandoffTest, AFailedFrameStopsTheRestAndIsTold) {
    std::atomic<int> worked{0};
    FrameHandoff handoff(kPixels, [&worked](const std::uint32_t* pixels, std::string* error) {
        if (pixels[0] == 3) {
            *error = "disk full";
            return false;
        }
        ++worked;
        return true;
    });
    std::vector<std::uint32_t> frame(kPixels);
    std::string error;
    bool refused = false;
    for (std::uint32_t f = 0; f < 50 && !refused; ++f) {
        std::fill(frame.begin(), frame.end(), f);
        refused = !handoff.Add(frame.data(), &error);
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(refused) << "frames were still taken after the failure";
    EXPECT_EQ(error, "disk full");
    error.clear();
    EXPECT_FALSE(handoff.Drain(&error));
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(worked.load(), 3) << "no frame after the failed one is worked";
}

TEST(FrameHandoffTest, GoingAwayDropsTheFramesStillWaiting) {
    std::atomic<int> worked{0};
    {
        FrameHandoff handoff(kPixels, [&worked](const std::uint32_t*, std::string*) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++worked;
            return true;
        });
        const std::vector<std::uint32_t> frame(kPixels, 1);
        std::string error;
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(handoff.Add(frame.data(), &error)) << error;
    }
    EXPECT_LT(worked.load(), 3);
}

}  // namespace
