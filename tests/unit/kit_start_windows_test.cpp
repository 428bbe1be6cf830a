// Starting the kit on Windows, which always has its desktop: SDL's drivers
// that draw nowhere, chosen through SDL_VIDEODRIVER, are refused in one line.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "test_system.h"

namespace {

class KitStartInvisibleDriverTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KitStartInvisibleDriverTest, FailsWithAReasonAndLeavesNothingRunning) {
    ScopedEnv driver("SDL_VIDEODRIVER");
    SetTestEnv("SDL_VIDEODRIVER", GetParam());

    KitUseHeadless(0);
    KitSelectWindowMode(1);
    EXPECT_EQ(KitStart(), -1);
    const std::string reason = KitStartError();
    EXPECT_EQ(reason, std::string("cannot open a display: SDL_VIDEODRIVER selects \"") + GetParam() + "\"");
    EXPECT_EQ(KitIsRunning(), 0);

    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0) << KitStartError();
    EXPECT_EQ(KitPumpMessages(), 0);
    KitEnd();
}

INSTANTIATE_TEST_SUITE_P(Drivers, KitStartInvisibleDriverTest, ::testing::Values("dummy", "offscreen"));

}  // namespace
