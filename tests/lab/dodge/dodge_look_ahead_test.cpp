// The planner that sees only part of the future, held to what it may know:
// its lasting sets are the brute-force walk backwards over every pad, it
// takes nothing from a frame past the last it knows, and what it says of
// its own path (through, or hit at a frame) is what the bench's hit test
// says when the path is played.
#include "lab/dodge/look_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lab/dodge/least_horizon.h"
#include "lab/dodge/reach_sweep.h"
#include "tests/lab/dodge/dodge_fights.h"

namespace {

// A ship far larger than the bench's keeps the brute force quick.
constexpr PlayerShape kLargeShape{250000, 420000, 9000, 7000};
constexpr Position kLargeStart{100000, 30000};

// The positions of the lattice from which some pads keep clear of every
// shot of frames `frame` to `last` (walked back with the bench's moves).
Positions LastingByBruteForce(const PlayerShape& shape, const ReachLattice& lattice,
                              const std::vector<std::vector<Shot>>& fight, int frame, int last) {
    Positions all;
    for (int r = 0; r < lattice.rows; ++r) {
        for (int c = 0; c < lattice.columns; ++c) all.insert({LatticeX(lattice, c), LatticeY(lattice, r)});
    }
    Positions lasting;
    for (const Position& p : all) {
        if (!HitAt(shape, p, fight[static_cast<std::size_t>(last - 1)])) lasting.insert(p);
    }
    for (int f = last - 1; f >= frame; --f) {
        Positions before;
        for (const Position& p : all) {
            if (HitAt(shape, p, fight[static_cast<std::size_t>(f - 1)])) continue;
            const Positions next = EveryPadFrom(shape, p);
            if (std::any_of(next.begin(), next.end(), [&](const Position& q) { return lasting.count(q) > 0; })) {
                before.insert(p);
            }
        }
        lasting = std::move(before);
    }
    return lasting;
}

// The first frame (after frame 0) at which the pads played from `start`
// are hit, -1 none.
int FirstHitPlaying(const PlayerShape& shape, Position start, const std::vector<std::uint8_t>& pads,
                    const std::vector<std::vector<Shot>>& fight) {
    Position p = start;
    for (std::size_t i = 0; i < pads.size(); ++i) {
        StepPlayer(shape, pads[i], &p.first, &p.second);
        if (HitAt(shape, p, fight[i])) return static_cast<int>(i) + 1;
    }
    return -1;
}

// A shot whose hit box covers the whole playfield but a corner of
// `free` by `free` milli-pixels at the bottom right.
std::vector<Shot> AllButTheBottomRight(int free) {
    Shot top{};
    top.width = top.hitWidth = 600000;
    top.height = top.hitHeight = kPlayfieldBottom - free + 50000;
    top.x = -50000;
    top.y = -50000;
    top.active = 1;
    Shot left = top;
    left.width = left.hitWidth = kPlayfieldRight - free + 50000;
    left.height = left.hitHeight = 600000;
    return {top, left};
}

}  // namespace

TEST(DodgeLookAhead, LastingSetsAreTheBruteForceWalkBackAsTheWindowMoves) {
    struct Case {
        unsigned seed;
        int shots;
        int coverFrom;  // from this frame all but a corner is covered (0: never)
    };
    // The cover makes the frame after the first window narrow every set of
    // it, back to where the corner is still out of reach.
    const Case cases[] = {{11, 8, 0}, {12, 20, 0}, {13, 40, 0}, {14, 8, 41}};
    // Moves a planner makes: on by a frame, the end held at the last frame,
    // a jump past the old end (made afresh), and a window of one frame.
    const std::pair<int, int> windows[] = {{1, 40}, {2, 41}, {3, 41}, {20, 70}, {90, 120}, {120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::vector<std::vector<Shot>> fight = RandomFight(c.seed, 120, c.shots);
        for (int f = c.coverFrom; c.coverFrom > 0 && f <= 120; ++f) {
            const std::vector<Shot> cover = AllButTheBottomRight(90000);
            fight[static_cast<std::size_t>(f - 1)] = cover;
        }
        const FightTrack track = TrackOf(kLargeShape, kLargeStart, fight);
        ReachLattice lattice;
        ASSERT_TRUE(MakeReachLattice(kLargeShape, kLargeStart.first, kLargeStart.second, &lattice));
        LastingWindow window;
        window.lattice = lattice;
        for (const auto& [first, last] : windows) {
            MoveLastingWindow(&window, track, first, last);
            ASSERT_EQ(window.first, first);
            ASSERT_EQ(window.last, last);
            // Every frame of the window, sampled where the brute force is slow.
            for (int frame = first; frame <= last; frame += 1 + (last - first) / 8) {
                EXPECT_EQ(PositionsOf(lattice, window.sets[static_cast<std::size_t>(frame - first)]),
                          LastingByBruteForce(kLargeShape, lattice, fight, frame, last))
                    << "window " << first << "-" << last << ", frame " << frame;
            }
        }
    }
}

TEST(DodgeLookAhead, NothingPastTheLastFrameKnownChangesAMove) {
    // Two fights alike up to frame `alike`: after it, the second covers all
    // the playfield but its bottom right corner, where a planner from the
    // middle must run to. Up to the frame whose move is chosen knowing only
    // frame `alike`, both planners must move alike; the second must then
    // move otherwise in time, and get through.
    constexpr int kFrames = 200;
    constexpr int alike = 120;
    const Position start{200000, 240000};
    const std::vector<std::vector<Shot>> first = RandomFight(21, kFrames, 12);
    std::vector<std::vector<Shot>> second = first;
    for (int f = alike + 1; f <= kFrames; ++f) {
        const std::vector<Shot> cover = AllButTheBottomRight(90000);
        std::vector<Shot>& shots = second[static_cast<std::size_t>(f - 1)];
        // The random shots stay out of the free corner, so it is a way out.
        shots.erase(std::remove_if(shots.begin(), shots.end(),
                                   [](const Shot& s) { return s.x + s.width > kPlayfieldRight - 120000; }),
                    shots.end());
        shots.insert(shots.end(), cover.begin(), cover.end());
    }
    for (int f = 1; f <= alike; ++f) second[static_cast<std::size_t>(f - 1)] = first[static_cast<std::size_t>(f - 1)];
    const FightTrack firstTrack = TrackOf(kBenchShape, start, first);
    const FightTrack secondTrack = TrackOf(kBenchShape, start, second);
    ReachLattice lattice;
    ASSERT_TRUE(MakeReachLattice(kBenchShape, start.first, start.second, &lattice));

    struct Case {
        int horizon;
        int reaction;
    };
    const Case cases[] = {{70, 0}, {90, 0}, {90, 12}, {110, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE("horizon " + std::to_string(c.horizon) + ", reaction " + std::to_string(c.reaction));
        const LookAhead look{c.horizon, c.reaction};
        const LookAheadRun a = PlanLookAhead(lattice, start.first, start.second, 0, kFrames, firstTrack, look, true);
        const LookAheadRun b = PlanLookAhead(lattice, start.first, start.second, 0, kFrames, secondTrack, look, true);
        // The last frame whose move is chosen knowing nothing after `alike`.
        const int blindTo = alike + c.reaction - c.horizon;
        ASSERT_GE(std::min(a.path.size(), b.path.size()), static_cast<std::size_t>(blindTo));
        for (int frame = 1; frame <= blindTo; ++frame) {
            ASSERT_EQ(a.path[static_cast<std::size_t>(frame - 1)], b.path[static_cast<std::size_t>(frame - 1)])
                << "frame " << frame;
        }
        EXPECT_FALSE(std::equal(b.path.begin(), b.path.end(), a.path.begin(), a.path.end()));
        EXPECT_EQ(b.firstHit, -1);
        EXPECT_EQ(FirstHitPlaying(kBenchShape, start, b.path, second), -1);
    }
}

TEST(DodgeLookAhead, WhatThePlannerSaysOfItsPathIsWhatTheHitTestSays) {
    // Through means no hit when the path is played; a hit at F means the
    // path is first hit at F; and knowing the whole stretch it gets through
    // exactly when the sweep finds a path, else lasts as long as any path.
    struct Case {
        unsigned seed;
        int shots;
        int blanketFrame;  // from here a shot covers everything (0: never)
    };
    const Case cases[] = {{31, 10, 0}, {32, 25, 0}, {33, 60, 0}, {34, 25, 140}};
    constexpr int kFrames = 160;
    const Position start{200000, 300000};
    for (const Case& c : cases) {
        std::vector<std::vector<Shot>> fight = RandomFight(c.seed, kFrames, c.shots);
        if (c.blanketFrame > 0) {
            const std::vector<Shot> cover = AllButTheBottomRight(0);
            for (int f = c.blanketFrame; f <= kFrames; ++f) {
                fight[static_cast<std::size_t>(f - 1)].insert(fight[static_cast<std::size_t>(f - 1)].end(),
                                                               cover.begin(), cover.end());
            }
        }
        const FightTrack track = TrackOf(kBenchShape, start, fight);
        ReachLattice lattice;
        ASSERT_TRUE(MakeReachLattice(kBenchShape, start.first, start.second, &lattice));
        const ReachSweep sweep = SweepReach(lattice, start.first, start.second, 0, track, kFrames, 0);
        const LookAhead looks[] = {{0, 0}, {1, 0}, {6, 0}, {20, 0}, {6, 12}, {20, 12}, {kFrames, 0}, {kFrames + 15, 15}};
        for (const LookAhead& look : looks) {
            SCOPED_TRACE("seed " + std::to_string(c.seed) + ", horizon " + std::to_string(look.horizon) +
                         ", reaction " + std::to_string(look.reaction));
            const LookAheadRun run = PlanLookAhead(lattice, start.first, start.second, 0, kFrames, track, look, false);
            EXPECT_EQ(FirstHitPlaying(kBenchShape, start, run.path, fight), run.firstHit);
            EXPECT_EQ(static_cast<int>(run.path.size()), run.firstHit < 0 ? kFrames : run.firstHit);
            if (look.horizon - look.reaction >= kFrames) {
                EXPECT_EQ(run.firstHit, sweep.emptyFrame);
            }
        }
    }
}

TEST(DodgeLookAhead, TheLeastHorizonSearchFindsTheThreshold) {
    // A planner that gets through with `threshold` frames of look-ahead or
    // more (-1: never), over a stretch whose whole is `most`.
    struct Case {
        int most;
        int threshold;
    };
    const Case cases[] = {{400, 0}, {400, 1}, {400, 2}, {400, 3}, {400, 23}, {400, 257},
                          {400, 400}, {400, -1}, {0, 0}, {0, -1}, {5, 5}};
    for (const Case& c : cases) {
        LeastHorizonSearch search = StartLeastHorizon(c.most);
        std::vector<int> tried;
        for (int h = NextHorizon(search); h >= 0; h = NextHorizon(search)) {
            ASSERT_LE(h, c.most);
            ASSERT_EQ(std::count(tried.begin(), tried.end(), h), 0) << "tried " << h << " twice";
            tried.push_back(h);
            NoteHorizon(&search, h, c.threshold >= 0 && h >= c.threshold);
        }
        EXPECT_EQ(LeastHorizon(search), c.threshold) << "most " << c.most << ", threshold " << c.threshold;
    }
}
