// The kit's core: the headless frame, the test clock and the start that has
// no display to open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/kit.h"
#include "kit/kit_testing.h"

namespace {

class KitCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
        KitTestSetClock(0);
        KitTestSetClockStep(0);
    }
    void TearDown() override {
        KitTestSetClockStep(0);
        KitEnd();
    }
};

// ---- frame ------------------------------------------------------------------

TEST_F(KitCoreTest, ClearTurnsEveryPixelBlack) {
    KitDrawRect(0, 0, kKitScreenWidth, kKitScreenHeight, 0xFFFFFF, 1);
    ASSERT_EQ(KitPixel(0, 0), 0xFFFFFFu) << "the fill did not reach the frame";
    ASSERT_EQ(KitPixel(kKitScreenWidth - 1, kKitScreenHeight - 1), 0xFFFFFFu);

    KitClear();

    const std::uint32_t* pixels = KitFramePixels();
    for (int i = 0; i < kKitScreenWidth * kKitScreenHeight; ++i) {
        ASSERT_EQ(pixels[i], 0u) << "pixel " << i % kKitScreenWidth << "," << i / kKitScreenWidth;
    }
}

TEST_F(KitCoreTest, PixelReadsRowByRowFromTheFrame) {
    KitClear();
    KitDrawRect(10, 20, 11, 21, 0x123456, 1);
    EXPECT_EQ(KitPixel(10, 20), 0x123456u);
    EXPECT_EQ(KitFramePixels()[20 * kKitScreenWidth + 10], 0x123456u);
    EXPECT_EQ(KitPixel(11, 20), 0u);
    EXPECT_EQ(KitPixel(10, 21), 0u);
}

TEST_F(KitCoreTest, PixelOutsideTheFrameReadsBlack) {
    KitDrawRect(0, 0, kKitScreenWidth, kKitScreenHeight, 0xFFFFFF, 1);
    const struct { int x, y; } outside[] = {
        {-1, 0}, {0, -1}, {kKitScreenWidth, 0}, {0, kKitScreenHeight},
        {kKitScreenWidth, kKitScreenHeight}, {-100000, 100000},
    };
    for (const auto& p : outside) EXPECT_EQ(KitPixel(p.x, p.y), 0u) << p.x << "," << p.y;
}

TEST_F(KitCoreTest, HeadlessWindowCallsDoNothingHarmful) {
    EXPECT_EQ(KitIsRunning(), 1);
    KitSelectBackBuffer();
    EXPECT_EQ(KitPumpMessages(), 0);
    KitPresent();
    EXPECT_EQ(KitPumpMessages(), 0);
}

// ---- clock ------------------------------------------------------------------

TEST_F(KitCoreTest, ClockHoldsStillWithoutAStep) {
    KitTestSetClock(1234);
    EXPECT_EQ(KitClockMs(), 1234);
    EXPECT_EQ(KitClockMs(), 1234);
}

TEST_F(KitCoreTest, ClockAdvancesByTheStepAfterEachRead) {
    KitTestSetClock(1000);
    KitTestSetClockStep(5);
    EXPECT_EQ(KitClockMs(), 1000);
    EXPECT_EQ(KitClockMs(), 1005);
    EXPECT_EQ(KitClockMs(), 1010);
}

TEST_F(KitCoreTest, SleepAdvancesTheClock) {
    KitTestSetClock(100);
    KitSleepMs(20);
    EXPECT_EQ(KitClockMs(), 120);
    KitSleepMs(1);
    EXPECT_EQ(KitClockMs(), 121);
}

TEST_F(KitCoreTest, NegativeOrZeroSleepLeavesTheClock) {
    KitTestSetClock(500);
    KitSleepMs(0);
    KitSleepMs(-50);
    EXPECT_EQ(KitClockMs(), 500);
}

TEST_F(KitCoreTest, ClockWrapsFromTheTopOf31BitsToZero) {
    KitTestSetClock(2147483647);
    KitTestSetClockStep(1);
    EXPECT_EQ(KitClockMs(), 2147483647);
    EXPECT_EQ(KitClockMs(), 0);
    EXPECT_EQ(KitClockMs(), 1);
}

TEST_F(KitCoreTest, SleepAcrossTheWrapKeepsTheRemainder) {
    KitTestSetClock(2147483640);
    KitSleepMs(17);
    EXPECT_EQ(KitClockMs(), 9);
}

TEST_F(KitCoreTest, ClockKeepsOnlyTheLow31Bits) {
    KitTestSetClock(-1);
    EXPECT_EQ(KitClockMs(), 2147483647);
    KitTestSetClock(static_cast<int>(0x80000005u));
    EXPECT_EQ(KitClockMs(), 5);
}

// ---- lifetime ---------------------------------------------------------------

TEST(KitLifetimeTest, RunsFromStartUntilEnd) {
    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0) << KitStartError();
    EXPECT_EQ(KitIsRunning(), 1);
    KitEnd();
    EXPECT_EQ(KitIsRunning(), 0);
    EXPECT_EQ(KitPumpMessages(), -1) << "an ended kit has no window";
}

TEST(KitLifetimeTest, EndsAndStartsAgain) {
    for (int run = 0; run < 3; ++run) {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << "run " << run << ": " << KitStartError();
        KitEnd();
    }
}

}  // namespace
