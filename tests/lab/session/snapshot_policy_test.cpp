// Where the session keeps its snapshots, without hosts: however long the
// fight and wherever the author works, frame 0 stays, the bound holds, and
// a snapshot lies close before the frame being worked on.
#include "lab/session/snapshot_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

struct PolicyCase {
    const char* name;
    int spacing;
    int most;
    int frames;        // the fight runs from 0 to here, then
    int focus;         // the author goes back here and plays on
    int playedOn;      // frames past the focus
};

void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

const PolicyCase kCases[] = {
    {"short", 295, 48, 2000, 1000, 300},
    {"ten_minutes", 295, 48, 35400, 17700, 600},
    {"an_hour_few_snapshots", 295, 8, 212400, 100000, 1000},
    {"back_to_the_start", 295, 48, 35400, 10, 295},
    {"dense", 60, 48, 10000, 9000, 500},
};

// A run from `from` to `to` leaves the snapshots it is asked for.
void PlayTo(std::vector<Snapshot>* snapshots, const SnapshotPolicy& policy, int from, int to) {
    for (const int frame : WantedSnapshots(*snapshots, policy, from, to, to)) {
        AddSnapshot(snapshots, nullptr, frame, policy, to);
    }
}

class SnapshotPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SnapshotPolicyTest, FrameZeroStaysTheBoundHoldsAndOneLiesCloseBeforeTheWork) {
    const PolicyCase& c = GetParam();
    const SnapshotPolicy policy{c.spacing, c.most};
    std::vector<Snapshot> snapshots;
    AddSnapshot(&snapshots, nullptr, 0, policy, 0);
    PlayTo(&snapshots, policy, 0, c.frames);
    // Back to the focus from the nearest snapshot before it, and on.
    const Snapshot* from = BestSnapshot(&snapshots, c.focus);
    ASSERT_NE(from, nullptr);
    PlayTo(&snapshots, policy, from->frame, c.focus + c.playedOn);

    ASSERT_FALSE(snapshots.empty());
    EXPECT_EQ(snapshots.front().frame, 0);
    EXPECT_LE(static_cast<int>(snapshots.size()), std::max(c.most, 2));
    for (std::size_t i = 1; i < snapshots.size(); ++i) {
        EXPECT_LT(snapshots[i - 1].frame, snapshots[i].frame) << "by frame, one a frame";
    }
    const Snapshot* near = BestSnapshot(&snapshots, c.focus + c.playedOn);
    ASSERT_NE(near, nullptr);
    EXPECT_LE(c.focus + c.playedOn - near->frame, c.spacing) << "the work goes on from a snapshot close before it";
}

INSTANTIATE_TEST_SUITE_P(Fights, SnapshotPolicyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SnapshotListTest, NoSpacingAsksForNone) {
    const std::vector<Snapshot> snapshots{{nullptr, 0}};
    EXPECT_TRUE(WantedSnapshots(snapshots, SnapshotPolicy{0, 48}, 0, 10000, 10000).empty());
}

TEST(SnapshotListTest, TheInputChangingDropsTheLaterOnesAndFrameZeroIsLeft) {
    const SnapshotPolicy policy{100, 48};
    std::vector<Snapshot> snapshots;
    AddSnapshot(&snapshots, nullptr, 0, policy, 0);
    PlayTo(&snapshots, policy, 0, 1000);
    DropSnapshotsAfter(&snapshots, 450);
    ASSERT_FALSE(snapshots.empty());
    EXPECT_LE(snapshots.back().frame, 450);
    EXPECT_EQ(BestSnapshot(&snapshots, 450), &snapshots.back());
    DropSnapshotsAfter(&snapshots, 0);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].frame, 0);
}

TEST(SnapshotListTest, AKeptFrameIsLeftByTheRunPassingItAndNeverThinned) {
    // A practice loop: back to its start again and again, each time playing
    // further from it, with room for few snapshots or many.
    struct Case {
        int keep;
        int most;
        int furthest;
    };
    const Case cases[] = {{1234, 48, 35400}, {1234, 8, 212400}, {590, 3, 10000}, {1, 48, 5000}};
    for (const Case& c : cases) {
        SnapshotPolicy policy{295, c.most};
        policy.keep = c.keep;
        std::vector<Snapshot> snapshots;
        AddSnapshot(&snapshots, nullptr, 0, policy, 0);
        PlayTo(&snapshots, policy, 0, c.keep);
        for (int far = c.keep + 100; far <= c.furthest; far *= 3) {
            PlayTo(&snapshots, policy, c.keep, far);
            const Snapshot* back = BestSnapshot(&snapshots, c.keep);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->frame, c.keep) << "keep " << c.keep << ", after playing to " << far;
            EXPECT_LE(static_cast<int>(snapshots.size()), std::max(c.most, 2));
        }
    }
    // Without it, the snapshot before a frame far behind the work is far back.
    SnapshotPolicy loose{295, 8};
    std::vector<Snapshot> snapshots;
    AddSnapshot(&snapshots, nullptr, 0, loose, 0);
    PlayTo(&snapshots, loose, 0, 1234);
    PlayTo(&snapshots, loose, 1234, 212400);
    EXPECT_GT(1234 - BestSnapshot(&snapshots, 1234)->frame, 295);
}

}  // namespace
