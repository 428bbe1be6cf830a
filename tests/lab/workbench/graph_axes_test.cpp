// The Graphs tab's axes: round tops and labels short enough for the plot's
// margin, values placed on the log scale with the budget below the top, and
// time ticks counted back from the newest value at the right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "lab/workbench/graph_axes.h"
#include "lab/workbench/graph_series.h"
#include "lab/workbench/timeline.h"

namespace {

// The plot's margin is as wide as this label (graph_plot.cpp).
constexpr std::size_t kMarginChars = sizeof "500 us" - 1;

struct LinearCase {
    float max;
    const char* unit;
    float top;
    const char* labels[3];  // at 0, the half and the top
};

const LinearCase kLinearCases[] = {
    {0.0f, "", 1.0f, {"0", "0.5", "1"}},  // an empty or all-zero series
    {-4.0f, "", 1.0f, {"0", "0.5", "1"}},
    {std::numeric_limits<float>::quiet_NaN(), "", 1.0f, {"0", "0.5", "1"}},
    {1.0f, "", 1.0f, {"0", "0.5", "1"}},
    {76.0f, "", 100.0f, {"0", "50", "100"}},
    {100.0f, "", 100.0f, {"0", "50", "100"}},  // a top reached exactly is kept
    {101.0f, "", 200.0f, {"0", "100", "200"}},
    {3000.0f, "", 5000.0f, {"0", "2.5k", "5k"}},
    {17.0f, "ms", 20.0f, {"0", "10 ms", "20 ms"}},
    {450.0f, "us", 500.0f, {"0", "250 us", "500 us"}},
    {7099.0f, "us", 10000.0f, {"0", "5 ms", "10 ms"}},
    {150000.0f, "us", 200000.0f, {"0", "100 ms", "200 ms"}},
};

TEST(GraphAxesTest, LinearAxesEndAtARoundTopWithLabelsThatFitTheMargin) {
    for (const LinearCase& c : kLinearCases) {
        SCOPED_TRACE("max " + std::to_string(c.max) + " " + c.unit);
        const GraphAxis axis = LinearGraphAxis(c.max, c.unit);
        EXPECT_EQ(axis.top, c.top);
        ASSERT_EQ(axis.tickCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(axis.ticks[i].label, c.labels[i]);
            EXPECT_FLOAT_EQ(axis.ticks[i].at, 0.5f * static_cast<float>(i));
            EXPECT_LE(std::strlen(axis.ticks[i].label), kMarginChars);
        }
        if (std::isfinite(c.max) && c.max > 0) {
            EXPECT_LE(GraphAxisAt(&axis, c.max), 1.0f);
        }
    }
}

TEST(GraphAxesTest, MicrosecondsSitOnEvenDecadesWithTheBudgetBelowTheTop) {
    const GraphAxis axis = MicrosecondLogAxis();
    ASSERT_GE(axis.tickCount, 5);
    // A tick at every decade from 1 us, evenly apart; the labelled ones are
    // 10 us and 1 ms.
    float step = 0;
    std::string labelled;
    for (int i = 0; i < axis.tickCount; ++i) {
        if (axis.ticks[i].label[0] != '\0') labelled += std::string(labelled.empty() ? "" : ",") + axis.ticks[i].label;
        if (i < 2) continue;
        const float gap = axis.ticks[i].at - axis.ticks[i - 1].at;
        if (i == 2) step = gap;
        EXPECT_NEAR(gap, step, 0.01f) << "decades " << i - 1 << " and " << i;
    }
    EXPECT_EQ(labelled, "10 us,1 ms");
    EXPECT_FLOAT_EQ(axis.ticks[axis.tickCount - 1].at, 1.0f);

    const float budget = GraphAxisAt(&axis, kGraphBudgetUs);
    EXPECT_GT(budget, GraphAxisAt(&axis, 10000.0f));
    EXPECT_LT(budget, 0.9f) << "the budget line needs room above it";
    // Nothing is drawn outside the plot: past the top, at or below zero, NaN.
    EXPECT_EQ(GraphAxisAt(&axis, 1e9f), 1.0f);
    EXPECT_EQ(GraphAxisAt(&axis, 0.0f), 0.0f);
    EXPECT_EQ(GraphAxisAt(&axis, -3.0f), 0.0f);
    EXPECT_EQ(GraphAxisAt(&axis, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(GraphAxisAt(&axis, std::numeric_limits<float>::infinity()), 1.0f);
}

struct TimeCase {
    GraphTime time;
    int every;                // values between ticks
    const char* labels;       // the labelled ticks, oldest first
};

const TimeCase kTimeCases[] = {
    {GraphTime::kFrames, 100, "-500,-400,-300,-200,-100,now"},
    {GraphTime::kPasses, kFramesPerSecond, "-8 s,-6 s,-4 s,-2 s,now"},
};

TEST(GraphAxesTest, TimeTicksCountBackFromTheNewestAtTheRight) {
    EXPECT_EQ(GraphTimeAt(0), 1.0f);
    EXPECT_EQ(GraphTimeAt(kGraphFrames - 1), 0.0f);
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.labels);
        const GraphTimeAxis axis = MakeGraphTimeAxis(c.time);
        ASSERT_GT(axis.tickCount, 1);
        std::string labels;
        for (int i = axis.tickCount - 1; i >= 0; --i) {
            const GraphTick& tick = axis.ticks[i];
            EXPECT_FLOAT_EQ(tick.at, GraphTimeAt(i * c.every)) << "tick " << i;
            EXPECT_GE(tick.at, 0.0f) << "a tick older than the ring";
            if (tick.label[0] != '\0') labels += std::string(labels.empty() ? "" : ",") + tick.label;
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_GT(axis.tickCount * c.every, kGraphFrames - 1) << "the oldest stretch has no tick";
    }
}

}  // namespace
