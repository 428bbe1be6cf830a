// Quorvane's fight depends on nothing but the player it is handed: the same
// input gives the same records, frame for frame, in every run.
#include <gtest/gtest.h>

#include <set>

#include "boss_harness.h"

namespace {

TEST(QuorvaneDeterminism, SameInputGivesTheSameRecordsEveryFrame) {
    Slots slots;
    const std::vector<std::uint64_t> first = RecordRun(slots, 4000);
    const std::vector<std::uint64_t> second = RecordRun(slots, 4000);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t f = 0; f < first.size(); ++f) {
        ASSERT_EQ(first[f], second[f]) << "runs part at frame " << f;
    }
    // A digest that never changes would pass the comparison above for nothing.
    EXPECT_GT(std::set<std::uint64_t>(first.begin(), first.end()).size(), 3900u);
}

// A boss that kept anything in a global would start its second life in this
// process from where the first left off.
TEST(QuorvaneDeterminism, ARunAfterAnotherStartsFromScratch) {
    Slots slots;
    const std::vector<std::uint64_t> shortRun = RecordRun(slots, 1000);
    RecordRun(slots, 2345);
    const std::vector<std::uint64_t> again = RecordRun(slots, 1000);
    EXPECT_EQ(shortRun, again);
}

}  // namespace
