// Starting the kit where the display is named by the environment: without
// one there is nothing a person could see, and the start says so.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "test_system.h"

namespace {

class KitStartWithoutDisplayTest : public ::testing::TestWithParam<int> {};

TEST_P(KitStartWithoutDisplayTest, FailsWithAReasonAndLeavesNothingRunning) {
    ScopedEnv display("DISPLAY");
    ScopedEnv wayland("WAYLAND_DISPLAY");
    ScopedEnv driver("SDL_VIDEODRIVER");
    display.Unset();
    wayland.Unset();
    driver.Unset();

    KitUseHeadless(0);
    KitSelectWindowMode(GetParam());
    EXPECT_EQ(KitStart(), -1);
    const std::string reason = KitStartError();
    EXPECT_NE(reason.find("display"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line: " << reason;
    EXPECT_EQ(KitIsRunning(), 0);

    // Nothing of the failed start lingers: a headless start right after works.
    KitUseHeadless(1);
    ASSERT_EQ(KitStart(), 0) << KitStartError();
    EXPECT_EQ(KitPumpMessages(), 0);
    KitEnd();
}

INSTANTIATE_TEST_SUITE_P(Modes, KitStartWithoutDisplayTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "FullScreen" : "Windowed"; });

}  // namespace
