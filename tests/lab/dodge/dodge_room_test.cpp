// How close a path lets the shots come, and how much room a fight leaves,
// held to the bench's own hit boxes and to the brute-force walk over every
// pad: the widest path's clearance is the largest margin any walk keeps (to
// within an eighth of a pixel),
// and a frame's room is the positions on some walk that gets through.
#include "lab/dodge/clearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lab/dodge/room.h"
#include "tests/lab/dodge/dodge_fights.h"

namespace {

constexpr PlayerShape kLargeShape{250000, 420000, 9000, 7000};
constexpr Position kLargeStart{100000, 30000};

// The gap between two records' hit boxes as the bench works them out, along
// the axis where they lie furthest apart.
long long GapOf(const PlayerShape& shape, Position p, const Shot& shot) {
    const Player player = PlayerRecord(shape, p);
    const HitBox a = GetHitBox(&player);
    const HitBox b = GetHitBox(&shot);
    return std::max({static_cast<long long>(b.left) - a.right, static_cast<long long>(a.left) - b.right,
                     static_cast<long long>(b.top) - a.bottom, static_cast<long long>(a.top) - b.bottom});
}

// Whether some walk over every pad keeps every gap at `margin` or more.
bool SomeWalkKeeps(const PlayerShape& shape, Position start, const std::vector<std::vector<Shot>>& fight, int margin) {
    Positions walk = {start};
    for (const auto& shots : fight) {
        Positions next;
        for (const Position& p : walk) {
            for (const Position& q : EveryPadFrom(shape, p)) {
                const bool keeps = std::all_of(shots.begin(), shots.end(), [&](const Shot& s) {
                    return s.active == 0 || GapOf(shape, q, s) >= margin;
                });
                if (keeps) next.insert(q);
            }
        }
        walk = std::move(next);
        if (walk.empty()) return false;
    }
    return true;
}

Shot ShotAt(int left, int top, int size) {
    Shot s{};
    s.width = s.height = s.hitWidth = s.hitHeight = size;
    s.x = left;
    s.y = top;
    s.active = 1;
    return s;
}

}  // namespace

TEST(DodgeClearance, AFramesGapIsTheNearestShotAlongItsWidestAxis) {
    // The bench's ship at (200000, 200000): its hit box is x 212000-220000,
    // y 212000-220000.
    const Position player{200000, 200000};
    struct Case {
        const char* what;
        std::vector<Shot> shots;
        int gap;
        int frame;  // of the clearance over the one frame
    };
    const Case cases[] = {
        {"to the right", {ShotAt(225000, 212000, 6000)}, 5000, 1},
        {"touching", {ShotAt(220000, 214000, 6000)}, 0, 1},
        {"overlapping", {ShotAt(219000, 214000, 6000)}, -1, 1},
        {"diagonal: the wider axis", {ShotAt(223000, 227000, 6000)}, 7000, 1},
        {"the nearer of two", {ShotAt(240000, 212000, 6000), ShotAt(200000, 212000, 6000)}, 6000, 1},
        {"out of reach", {ShotAt(220000 + kTrackReach + 1000, 212000, 6000)}, kTrackReach, -1},
        {"none", {}, kTrackReach, -1},
    };
    for (const Case& c : cases) {
        const FightTrack track = TrackOf(kBenchShape, player, {c.shots});
        const Clearance clearance = ClearanceOfPads(kBenchShape, player.first, player.second, 0, {0}, track);
        EXPECT_EQ(clearance.gap, c.gap) << c.what;
        EXPECT_EQ(clearance.frame, c.frame) << c.what;
        if (c.gap >= 0 && c.gap < kTrackReach) {
            for (const Shot& s : c.shots) EXPECT_GE(GapOf(kBenchShape, player, s), c.gap) << c.what;
        }
    }
}

TEST(DodgeClearance, TheWidestPathKeepsTheLargestMarginAnyWalkKeeps) {
    struct Case {
        unsigned seed;
        int shots;
    };
    const Case cases[] = {{41, 4}, {42, 10}, {43, 20}, {44, 40}};
    constexpr int kFrames = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        const std::vector<std::vector<Shot>> fight = RandomFight(c.seed, kFrames, c.shots);
        const FightTrack track = TrackOf(kLargeShape, kLargeStart, fight);
        ReachLattice lattice;
        ASSERT_TRUE(MakeReachLattice(kLargeShape, kLargeStart.first, kLargeStart.second, &lattice));
        std::vector<std::uint8_t> pads;
        int sweeps = 0;
        const Clearance widest =
            WidestPath(lattice, kLargeStart.first, kLargeStart.second, 0, track, kFrames, true, &pads, &sweeps);
        if (widest.gap < 0) {
            EXPECT_FALSE(SomeWalkKeeps(kLargeShape, kLargeStart, fight, 0));
            continue;
        }
        ASSERT_EQ(static_cast<int>(pads.size()), kFrames);
        // No walk keeps a margin wider by the resolution.
        EXPECT_TRUE(SomeWalkKeeps(kLargeShape, kLargeStart, fight, widest.gap));
        if (widest.gap < kTrackReach) {
            EXPECT_FALSE(SomeWalkKeeps(kLargeShape, kLargeStart, fight, widest.gap + kClearanceResolution));
        }
        // The path written keeps exactly that, first at the frame named.
        EXPECT_EQ(ClearanceOfPads(kLargeShape, kLargeStart.first, kLargeStart.second, 0, pads, track).gap, widest.gap);
        Position p = kLargeStart;
        for (int frame = 1; frame <= kFrames; ++frame) {
            StepPlayer(kLargeShape, pads[static_cast<std::size_t>(frame - 1)], &p.first, &p.second);
            long long gap = kTrackReach;
            for (const Shot& s : fight[static_cast<std::size_t>(frame - 1)]) {
                if (s.active != 0) gap = std::min(gap, GapOf(kLargeShape, p, s));
            }
            ASSERT_GE(gap, widest.gap) << "frame " << frame;
            if (frame < widest.frame) {
                EXPECT_GT(gap, widest.gap) << "frame " << frame;
            }
            if (frame == widest.frame) {
                EXPECT_EQ(gap, widest.gap);
            }
        }
    }
}

TEST(DodgeRoom, AFramesRoomIsThePositionsOnSomeWalkThatLastsToTheEnd) {
    // Cases where nothing is caught, where a blanket ends every walk, and
    // where the player's own start is caught early but walks from further
    // right are not.
    struct Case {
        unsigned seed;
        int shots;
        int blanketFrame;  // from here a shot covers everything (0: never)
        int leftFrame;     // from here a shot covers every position left of x 150000 (0: never)
    };
    const Case cases[] = {{51, 6, 0, 0}, {52, 20, 0, 0}, {53, 12, 50, 0}, {54, 60, 0, 0}, {55, 6, 0, 10}};
    constexpr int kFrames = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::vector<std::vector<Shot>> fight = RandomFight(c.seed, kFrames, c.shots);
        for (int f = 1; f <= kFrames; ++f) {
            std::vector<Shot>& shots = fight[static_cast<std::size_t>(f - 1)];
            if (c.blanketFrame > 0 && f >= c.blanketFrame) shots.push_back(ShotAt(-50000, -50000, 600000));
            if (c.leftFrame > 0 && f >= c.leftFrame) {
                Shot left = ShotAt(-50000, -50000, 600000);
                left.width = left.hitWidth = 150000 + (kLargeShape.width - kLargeShape.hitWidth) / 2 + 50000;
                shots.push_back(left);
            }
        }
        const FightTrack track = TrackOf(kLargeShape, kLargeStart, fight);
        ReachLattice lattice;
        ASSERT_TRUE(MakeReachLattice(kLargeShape, kLargeStart.first, kLargeStart.second, &lattice));
        ReachBits kept;
        const Room room = RoomOf(lattice, kLargeStart.first, kLargeStart.second, 0, track, kFrames, 37, &kept);
        ASSERT_EQ(room.positions.size(), static_cast<std::size_t>(kFrames));
        EXPECT_EQ(room.total, lattice.columns * lattice.rows);

        // The last frame a walk from the player's start reaches; forward,
        // the walks from every position of the lattice; backward from that
        // frame, the positions some walk from there keeps clear until then.
        const std::vector<Positions> fromStart = WalkEveryPad(kLargeShape, kLargeStart, fight);
        int end = kFrames;
        while (fromStart[static_cast<std::size_t>(end)].empty()) --end;
        if (c.leftFrame > 0) {
            EXPECT_EQ(end, c.leftFrame - 1);
        }
        std::vector<Positions> forward(static_cast<std::size_t>(kFrames + 1));
        for (int r = 0; r < lattice.rows; ++r) {
            for (int col = 0; col < lattice.columns; ++col) {
                forward[0].insert({LatticeX(lattice, col), LatticeY(lattice, r)});
            }
        }
        for (int f = 1; f <= kFrames; ++f) {
            for (const Position& p : forward[static_cast<std::size_t>(f - 1)]) {
                for (const Position& q : EveryPadFrom(kLargeShape, p)) {
                    if (!HitAt(kLargeShape, q, fight[static_cast<std::size_t>(f - 1)])) {
                        forward[static_cast<std::size_t>(f)].insert(q);
                    }
                }
            }
        }
        std::vector<Positions> lasting(static_cast<std::size_t>(kFrames + 1));
        lasting[static_cast<std::size_t>(end)] = forward[static_cast<std::size_t>(end)];
        for (int f = end - 1; f >= 1; --f) {
            for (const Position& p : forward[static_cast<std::size_t>(f)]) {
                const Positions next = EveryPadFrom(kLargeShape, p);
                const Positions& after = lasting[static_cast<std::size_t>(f + 1)];
                if (std::any_of(next.begin(), next.end(), [&](const Position& q) { return after.count(q) > 0; })) {
                    lasting[static_cast<std::size_t>(f)].insert(p);
                }
            }
        }
        int least = -1;
        int leastFrame = -1;
        for (int f = 1; f <= kFrames; ++f) {
            const int expected = static_cast<int>(lasting[static_cast<std::size_t>(f)].size());
            EXPECT_EQ(room.positions[static_cast<std::size_t>(f - 1)], expected) << "frame " << f;
            if (least < 0 || expected < least) {
                least = expected;
                leastFrame = f;
            }
        }
        // The positions of one frame, kept on the way or worked out alone.
        EXPECT_EQ(PositionsOf(lattice, kept), lasting[37]);
        EXPECT_EQ(PositionsOf(lattice, RoomSetAt(lattice, kLargeStart.first, kLargeStart.second, 0, track, kFrames, 37)),
                  lasting[37]);
        EXPECT_EQ(room.least, least);
        EXPECT_EQ(room.leastFrame, leastFrame);
        const std::vector<int> narrowest = NarrowestFrames(room);
        ASSERT_FALSE(narrowest.empty());
        EXPECT_EQ(narrowest.front(), leastFrame);
    }
}
