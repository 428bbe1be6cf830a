// The dodge's exact sweep held to the bench's own rules: its moves are what
// MovePlayerByPad does with every pad, and frame by frame its sets are the
// positions a brute-force walk over every pad reaches without the bench's
// hit test finding a hit.
#include "lab/dodge/reach_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "lab/dodge/danger.h"
#include "lab/dodge/dodge_picture.h"
#include "sim/pad.h"
#include "tests/lab/dodge/dodge_fights.h"

TEST(DodgeMoves, TheSeventeenMovesAreEveryPadsMoveAtEveryEdge) {
    // Centre, the four edges and corners, and one half step in from them:
    // where the bench's refusal of a step out of the playfield comes in.
    const int left = kPlayfieldLeft;
    const int right = kPlayfieldRight - kBenchShape.width;
    const int top = kPlayfieldTop;
    const int bottom = kPlayfieldBottom - kBenchShape.height;
    const Position places[] = {{320000, 240000}, {left, 240000},       {right, 240000},      {200000, top},
                               {200000, bottom}, {left, top},          {right, bottom},      {left + 2000, top + 2000},
                               {right - 2000, bottom - 2000}, {left + 1000, bottom - 3000}};
    for (const Position& p : places) {
        Positions moves;
        for (int m = 0; m < kDodgeMoveCount; ++m) {
            int x = p.first;
            int y = p.second;
            StepPlayer(kBenchShape, DodgePad(m, m % 2 == 0), &x, &y);
            moves.insert({x, y});
        }
        EXPECT_EQ(moves, EveryPadFrom(kBenchShape, p)) << p.first << ", " << p.second;
    }
    // In the open, each move goes its own steps, half-speed ones 2000.
    for (int m = 0; m < kDodgeMoveCount; ++m) {
        const DodgeMove& move = DodgeMoves()[static_cast<std::size_t>(m)];
        int x = 200000;
        int y = 200000;
        StepPlayer(kBenchShape, move.pad, &x, &y);
        EXPECT_EQ(x, 200000 + move.stepsX * 2000) << m;
        EXPECT_EQ(y, 200000 + move.stepsY * 2000) << m;
        EXPECT_EQ(DodgeMoveIndex(move.stepsX, move.stepsY), m);
    }
}

TEST(DodgeSweep, OneFramesSpreadIsWhereEveryPadGoes) {
    // The bench's ship: 177 columns in three words, so moves cross words.
    ReachLattice lattice;
    ASSERT_TRUE(MakeReachLattice(kBenchShape, 320000, 240000, &lattice));
    ASSERT_EQ(lattice.columns, 177);
    ASSERT_EQ(lattice.words, 3);
    const int columns[] = {0, 1, 2, 62, 63, 64, 65, 127, 128, 174, 175, 176};
    const int rows[] = {0, 1, 100, lattice.rows - 2, lattice.rows - 1};
    for (int c : columns) {
        for (int r : rows) {
            ReachBits from = EmptyReach(lattice);
            AddToReach(lattice, &from, c, r);
            ReachBits to;
            SpreadReach(lattice, from, &to);
            EXPECT_EQ(PositionsOf(lattice, to), EveryPadFrom(kBenchShape, {LatticeX(lattice, c), LatticeY(lattice, r)}))
                << "column " << c << ", row " << r;
        }
    }
}

TEST(DodgeSweep, SetsAreTheBruteForceWalkOfEveryPadThroughTheHitTest) {
    // A ship far larger than the bench's keeps the brute force quick while
    // its lattice still spans two words; 160 frames make the sweep keep
    // every 32nd set only and work the others out again.
    const PlayerShape shape{250000, 420000, 9000, 7000};
    const Position start{100000, 30000};
    const int frames = 160;
    struct Case {
        unsigned seed;
        int shots;
        int blanketFrame;  // from this frame a shot covers the whole playfield (0: never)
    };
    const Case cases[] = {{1, 6, 0}, {2, 12, 0}, {3, 30, 0}, {4, 12, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::vector<std::vector<Shot>> fight = RandomFight(c.seed, frames, c.shots);
        if (c.blanketFrame > 0) {
            Shot blanket{};
            blanket.width = blanket.height = blanket.hitWidth = blanket.hitHeight = 600000;
            blanket.x = -50000;
            blanket.y = -50000;
            blanket.active = 1;
            for (int f = c.blanketFrame; f <= frames; ++f) fight[static_cast<std::size_t>(f - 1)].push_back(blanket);
        }
        FightTrack track = EmptyTrack(1);
        for (const auto& shots : fight) AppendFrame(&track, shape, start, shots);

        ReachLattice lattice;
        ASSERT_TRUE(MakeReachLattice(shape, start.first, start.second, &lattice));
        ASSERT_EQ(lattice.words, 2);
        const ReachSweep sweep = SweepReach(lattice, start.first, start.second, 0, track, frames, 0);
        Positions walk = {start};
        int emptyFrame = -1;
        for (int frame = 1; frame <= frames && emptyFrame < 0; ++frame) {
            Positions next;
            for (const Position& p : walk) {
                for (const Position& q : EveryPadFrom(shape, p)) {
                    if (!HitAt(shape, q, fight[static_cast<std::size_t>(frame - 1)])) next.insert(q);
                }
            }
            walk = std::move(next);
            if (walk.empty()) emptyFrame = frame;
            ASSERT_EQ(PositionsOf(lattice, SweepSetAt(sweep, track, frame)), walk) << "frame " << frame;
        }
        ASSERT_EQ(sweep.emptyFrame, emptyFrame);
        if (c.blanketFrame > 0) {
            EXPECT_EQ(emptyFrame, c.blanketFrame);
        }

        // The path it traces is played by the bench's moves without a hit.
        const int end = SweepAliveUntil(sweep);
        const std::vector<std::uint8_t> path = SweepPath(sweep, track, end, 300000, 60000, true);
        ASSERT_EQ(static_cast<int>(path.size()), end);
        Position p = start;
        for (int frame = 1; frame <= end; ++frame) {
            StepPlayer(shape, path[static_cast<std::size_t>(frame - 1)], &p.first, &p.second);
            ASSERT_FALSE(HitAt(shape, p, fight[static_cast<std::size_t>(frame - 1)])) << "frame " << frame;
            EXPECT_NE(path[static_cast<std::size_t>(frame - 1)] & PadFire, 0);
        }
        EXPECT_TRUE(PositionsOf(lattice, SweepSetAt(sweep, track, end)).count(p));
    }
}

TEST(DodgeSweep, AMarginKeepsPathsThatFarFromEveryShot) {
    const std::vector<std::vector<Shot>> fight = RandomFight(7, 60, 10);
    FightTrack track = EmptyTrack(1);
    for (const auto& shots : fight) AppendFrame(&track, kBenchShape, {200000, 300000}, shots);
    ReachLattice lattice;
    ASSERT_TRUE(MakeReachLattice(kBenchShape, 200000, 300000, &lattice));
    const int margin = 6000;
    const ReachSweep sweep = SweepReach(lattice, 200000, 300000, 0, track, 60, margin);
    ASSERT_EQ(sweep.emptyFrame, -1);
    for (int frame = 1; frame <= 60; ++frame) {
        const FrameShots shots = TrackShotsAt(track, frame);
        for (const Position& p : PositionsOf(lattice, SweepSetAt(sweep, track, frame))) {
            const HitBox player = PlayerHitBox(kBenchShape, p.first, p.second);
            for (std::size_t s = 0; s < shots.count; ++s) {
                ASSERT_GE(BoxGap(player, shots.boxes[s]), margin) << "frame " << frame;
            }
        }
    }
}

TEST(DodgeSweep, ThePictureShowsEveryPositionReachedAndWhichTheShotsClose) {
    // A row of shots across the playfield falls onto the rows the player can
    // reach from the bottom in four frames, closing some of them.
    std::vector<std::vector<Shot>> fight;
    for (int frame = 1; frame <= 4; ++frame) {
        std::vector<Shot> row;
        for (int centre = 35000; centre <= 419000; centre += 12000) {
            Shot s{};
            s.width = s.height = 16000;
            s.hitWidth = s.hitHeight = 6000;
            s.x = centre - 8000;
            s.y = frame == 4 ? 436000 : kPlayfieldTop;
            s.active = 1;
            row.push_back(s);
        }
        fight.push_back(row);
    }
    FightTrack track = EmptyTrack(1);
    const Position start{200000, 432000};
    for (const auto& shots : fight) AppendFrame(&track, kBenchShape, start, shots);
    const DodgePicture picture = PictureOfHit(kBenchShape, start.first, start.second, 0, track, 4);

    Positions walk = {start};
    for (int frame = 1; frame <= 3; ++frame) {
        Positions next;
        for (const Position& p : walk) {
            for (const Position& q : EveryPadFrom(kBenchShape, p)) {
                if (!HitAt(kBenchShape, q, fight[static_cast<std::size_t>(frame - 1)])) next.insert(q);
            }
        }
        walk = std::move(next);
    }
    Positions reached;
    for (const Position& p : walk) {
        const Positions next = EveryPadFrom(kBenchShape, p);
        reached.insert(next.begin(), next.end());
    }
    Positions spots;
    int closed = 0;
    for (const DodgeSpot& spot : picture.spots) {
        spots.insert({spot.x, spot.y});
        EXPECT_EQ(spot.closed, HitAt(kBenchShape, {spot.x, spot.y}, fight[3])) << spot.x << ", " << spot.y;
        closed += spot.closed;
    }
    EXPECT_EQ(spots, reached);
    EXPECT_GT(closed, 0);
    EXPECT_LT(closed, static_cast<int>(spots.size()));
    // The shots outlined are the row's, and only those that close a spot.
    ASSERT_FALSE(picture.closingShots.empty());
    for (const HitBox& shot : picture.closingShots) {
        EXPECT_EQ(shot.top, 441000);
        const bool closesOne = std::any_of(picture.spots.begin(), picture.spots.end(), [&](const DodgeSpot& spot) {
            return BoxGap(PlayerHitBox(kBenchShape, spot.x, spot.y), shot) < 0;
        });
        EXPECT_TRUE(closesOne);
    }
    EXPECT_EQ(BoxGap(picture.player, PlayerHitBox(kBenchShape, start.first, start.second)), -8000);
}

TEST(DodgeTrack, ANewerLookReplacesTheFramesItCoversAndKeepsTheRest) {
    auto trackOf = [](int first, int last, int x) {
        FightTrack track = EmptyTrack(first);
        for (int frame = first; frame <= last; ++frame) AppendFrame(&track, kBenchShape, {x, frame * 2000}, {});
        return track;
    };
    struct Case {
        int newFirst;
        int newLast;
        int first;
        int last;
    };
    // Inside, overlapping the end, following on, and from before the start.
    const Case cases[] = {{13, 15, 10, 20}, {18, 25, 10, 25}, {21, 22, 10, 22}, {5, 12, 5, 12}};
    for (const Case& c : cases) {
        FightTrack track = trackOf(10, 20, 1000);
        OverlayTrack(&track, trackOf(c.newFirst, c.newLast, 2000));
        ASSERT_EQ(track.firstFrame, c.first);
        ASSERT_EQ(TrackLastFrame(track), c.last);
        for (int frame = c.first; frame <= c.last; ++frame) {
            const auto i = static_cast<std::size_t>(frame - track.firstFrame);
            const bool replaced = frame >= c.newFirst && frame <= c.newLast;
            EXPECT_EQ(track.playerX[i], replaced ? 2000 : 1000) << frame;
            EXPECT_EQ(track.playerY[i], frame * 2000) << frame;
        }
    }
}

TEST(DodgeDanger, CloserShotsWeighMoreAndAHitMostOfAll) {
    const HitBox player{100000, 100000, 108000, 108000};
    auto at = [](int gap) { return HitBox{108000 + gap, 100000, 114000 + gap, 106000}; };
    const HitBox far = at(kDangerReach);
    const HitBox near = at(kDangerReach / 2);
    const HitBox touching = at(0);
    const HitBox hit = at(-1);
    EXPECT_EQ(FrameDanger(player, &far, 1), 0.0);
    EXPECT_GT(FrameDanger(player, &near, 1), 0.0);
    EXPECT_GT(FrameDanger(player, &touching, 1), FrameDanger(player, &near, 1));
    // A hit outweighs the nearest misses of many shots together.
    const std::vector<HitBox> misses(20, touching);
    EXPECT_GT(FrameDanger(player, &hit, 1), FrameDanger(player, misses.data(), misses.size()));
}
