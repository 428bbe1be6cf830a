// A run's export times in bounded memory: what the summary reads from the
// histogram against what a sort of every sample gives.
#include "lab/commands/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// The sample a sort picks for q, as the summary has always chosen it.
double Sorted(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

struct Sampled {
    const char* what;
    std::vector<double> us;
};

std::vector<Sampled> Distributions() {
    std::mt19937 random(5);
    Sampled exports{"export times: most near a microsecond, a long tail", {}};
    std::lognormal_distribution<double> body(0.0, 0.6);
    for (int i = 0; i < 200000; ++i) exports.us.push_back(std::round(body(random) * 1000.0) / 1000.0);
    for (int i = 0; i < 3000; ++i) exports.us.push_back(50.0 + (random() % 2000000) / 1000.0);  // stalls
    Sampled wide{"from nanoseconds to a second", {}};
    std::uniform_real_distribution<double> exponent(-3.0, 6.0);
    for (int i = 0; i < 50000; ++i) wide.us.push_back(std::round(std::pow(10.0, exponent(random)) * 1000.0) / 1000.0);
    Sampled tiny{"all under two microseconds: kept to the nanosecond", {}};
    for (int i = 0; i < 10000; ++i) tiny.us.push_back((random() % 2048) / 1000.0);
    Sampled one{"a single frame", {17.25}};
    Sampled huge{"beyond the top bucket", {1.0, 2.0, 3e10}};
    return {exports, wide, tiny, one, huge};
}

TEST(TimeHistogramTest, MedianAndP99LieWithinAFractionOfAPerMilleOfTheSortedSample) {
    for (const Sampled& d : Distributions()) {
        SCOPED_TRACE(d.what);
        TimeHistogram histogram;
        for (double us : d.us) histogram.Add(us);
        EXPECT_EQ(histogram.Count(), static_cast<long long>(d.us.size()));
        const TimeSummary summary = histogram.Summary();
        EXPECT_DOUBLE_EQ(summary.maxUs, *std::max_element(d.us.begin(), d.us.end()));
        const struct { double got, q; } quantiles[] = {{summary.medianUs, 0.5}, {summary.p99Us, 0.99}};
        for (const auto& quantile : quantiles) {
            const double exact = Sorted(d.us, quantile.q);
            // Whole nanoseconds below 2.048 us; 1/2048 of the value above.
            const double allowed = exact < 2.048 ? 1e-9 : exact / 2048.0 + 1e-9;
            EXPECT_NEAR(quantile.got, exact, allowed) << "q " << quantile.q;
        }
    }
}

TEST(TimeHistogramTest, NoSamplesSummariseAsZero) {
    const TimeSummary summary = TimeHistogram().Summary();
    EXPECT_EQ(summary.medianUs, 0.0);
    EXPECT_EQ(summary.p99Us, 0.0);
    EXPECT_EQ(summary.maxUs, 0.0);
}

}  // namespace
