// How many frames each pass runs at every speed, paused, stepping and
// fast-forwarding.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "lab/workbench/time_control.h"

namespace {

std::vector<int> StepsOverPasses(TimeControl* control, int passes) {
    std::vector<int> steps;
    for (int i = 0; i < passes; ++i) steps.push_back(PlanPass(control).steps);
    return steps;
}

int TotalSteps(TimeControl* control, int passes) {
    int total = 0;
    for (int step : StepsOverPasses(control, passes)) total += step;
    return total;
}

struct SpeedCase {
    int speed;
    const char* label;
    int framesIn48Passes;
};

// Test lists name a case by its speed, not by its bytes (padding included,
// which differ from one build to the next).
void PrintTo(const SpeedCase& c, std::ostream* out) { *out << c.label; }

class SpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedTest, RunsTheSpeedsShareOfFramesIn48Passes) {
    TimeControl control = MakeTimeControl();
    SetSpeed(&control, GetParam().speed);
    EXPECT_STREQ(SpeedLabel(&control), GetParam().label);
    EXPECT_EQ(TotalSteps(&control, 48), GetParam().framesIn48Passes);
}

INSTANTIATE_TEST_SUITE_P(AllSpeeds, SpeedTest,
                         ::testing::Values(SpeedCase{0, "x1/8", 6}, SpeedCase{1, "x1/4", 12},
                                           SpeedCase{2, "x1/2", 24}, SpeedCase{3, "x1", 48},
                                           SpeedCase{4, "x2", 96}, SpeedCase{5, "x4", 192}));

TEST(TimeControlTest, SlowMotionStepsAtOnceThenEveryNthPass) {
    TimeControl control = MakeTimeControl();
    SetSpeed(&control, 1);  // x1/4
    EXPECT_EQ(StepsOverPasses(&control, 9), (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(TimeControlTest, SpeedChangesStopAtTheEndsOfTheTable) {
    TimeControl control = MakeTimeControl();
    for (int i = 0; i < 10; ++i) SpeedUp(&control);
    EXPECT_STREQ(SpeedLabel(&control), "x4");
    for (int i = 0; i < 10; ++i) SlowDown(&control);
    EXPECT_STREQ(SpeedLabel(&control), "x1/8");
}

TEST(TimeControlTest, PausedRunsNothingAndSingleStepsOneFrameAPass) {
    TimeControl control = MakeTimeControl();
    SetSpeed(&control, 5);
    TogglePause(&control);
    EXPECT_EQ(TotalSteps(&control, 30), 0);

    RequestSingleStep(&control);
    RequestSingleStep(&control);
    RequestSingleStep(&control);
    // Three steps asked for in one pass are shown one by one, whatever the speed.
    EXPECT_EQ(StepsOverPasses(&control, 5), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_TRUE(control.paused);
}

TEST(TimeControlTest, SingleStepWhileRunningPausesAfterThatFrame) {
    TimeControl control = MakeTimeControl();
    RequestSingleStep(&control);
    EXPECT_TRUE(control.paused);
    EXPECT_EQ(StepsOverPasses(&control, 3), (std::vector<int>{1, 0, 0}));
}

TEST(TimeControlTest, ResumingDropsStepsStillQueued) {
    TimeControl control = MakeTimeControl();
    RequestSingleStep(&control);
    RequestSingleStep(&control);
    TogglePause(&control);  // resume at x1
    EXPECT_EQ(StepsOverPasses(&control, 3), (std::vector<int>{1, 1, 1}));
}

TEST(TimeControlTest, FastForwardRunsWhileHeldEvenWhenPausedThenComesBack) {
    TimeControl control = MakeTimeControl();
    SetSpeed(&control, 0);
    TogglePause(&control);
    SetFastForward(&control, true);
    EXPECT_STREQ(SpeedLabel(&control), "x8 >>");
    EXPECT_EQ(TotalSteps(&control, 10), 10 * kFastForwardStepsPerPass);
    SetFastForward(&control, false);
    EXPECT_TRUE(control.paused);
    EXPECT_STREQ(SpeedLabel(&control), "x1/8");
    EXPECT_EQ(TotalSteps(&control, 10), 0);
}

}  // namespace
