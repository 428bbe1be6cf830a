// The exact sweep: every position the player can stand at, frame by frame,
// without a hit, when the boss shots of every frame are known beforehand.
//
// A move is 0, 1 or 2 half-speed steps on each axis, and a step that would
// leave the playfield is refused on its own axis, so from a start (x, y) the
// player only ever stands on the lattice (x + 2000 i, y + 2000 j) inside the
// playfield. A refused step lands where another move lands (the move along
// the other axis alone, or still), so the positions a frame reaches from a
// set are exactly the set shifted by each of the 17 moves, kept inside the
// lattice; the shots of the frame then close the positions they hit. The
// sets are bitmaps, one bit a lattice position.
#pragma once

#include <cstdint>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_track.h"

struct ReachLattice {
    PlayerShape shape;
    int originX;  // the position of column 0, row 0
    int originY;
    int columns;
    int rows;
    int words;    // 64-bit words a row
    HitBox hitOffsets;  // the player's hit box at (0, 0): at (x, y) it is these plus x and y
};

// The lattice through (x, y). False when (x, y) is not inside the playfield
// (a player put outside by its boss: the sweep does not model that).
bool MakeReachLattice(const PlayerShape& shape, int x, int y, ReachLattice* lattice);

inline int LatticeX(const ReachLattice& l, int column) { return l.originX + column * 2000; }
inline int LatticeY(const ReachLattice& l, int row) { return l.originY + row * 2000; }

// A set of lattice positions: rows * words bits.
using ReachBits = std::vector<std::uint64_t>;

ReachBits EmptyReach(const ReachLattice& lattice);
// Every position of the lattice.
ReachBits FullReach(const ReachLattice& lattice);
inline bool ReachHas(const ReachLattice& l, const ReachBits& bits, int column, int row) {
    return (bits[static_cast<std::size_t>(row * l.words + column / 64)] >> (column % 64)) & 1u;
}
inline void AddToReach(const ReachLattice& l, ReachBits* bits, int column, int row) {
    (*bits)[static_cast<std::size_t>(row * l.words + column / 64)] |= std::uint64_t{1} << (column % 64);
}
bool ReachEmpty(const ReachBits& bits);
int ReachCount(const ReachBits& bits);

// Every position one frame's move takes some position of `from` to.
void SpreadReach(const ReachLattice& lattice, const ReachBits& from, ReachBits* to);

// One frame: the positions one move from `from`, less those the track's
// shots of `frame` (widened by `margin`) close. The moves are symmetric, so
// the same step taken backwards gives the positions one move before a set.
void AdvanceReach(const ReachLattice& lattice, const FightTrack& track, int frame, int margin, const ReachBits& from,
                  ReachBits* to);

// Takes out the positions where one of the shots hits the player; each shot
// box is first widened by `margin` on every side (0: the hit test itself).
void CloseReach(const ReachLattice& lattice, const HitBox* shots, std::size_t count, int margin, ReachBits* bits);

// The positions no shot of the track's frame hits (each widened by `margin`).
ReachBits SafeReach(const ReachLattice& lattice, const FightTrack& track, int frame, int margin);

// The lattice position (column, row) of a position on it, and where a move
// takes one: the bench's own move (StepPlayer), so a step out of the
// playfield is refused as the bench refuses it.
inline int LatticeColumn(const ReachLattice& l, int x) { return (x - l.originX) / 2000; }
inline int LatticeRow(const ReachLattice& l, int y) { return (y - l.originY) / 2000; }

// Whether this shot, widened by `margin`, closes any position of `bits`.
bool ShotCloses(const ReachLattice& lattice, const HitBox& shot, int margin, const ReachBits& bits);

struct ReachSweep {
    ReachLattice lattice;
    int startFrame;     // the set there is the start alone
    int startColumn;
    int startRow;
    int margin;
    int lastFrame;      // the last frame swept (where it stopped: the end, or the first empty set)
    int emptyFrame;     // the first frame with no position left, -1 none
    int keepEvery;      // frames between the sets kept
    std::vector<ReachBits> kept;  // the set at startFrame + k * keepEvery
};

// Frames between the sets a long sweep keeps (a short one keeps every
// frame's); the others are worked out again when a path is traced back
// through them, so 30 s of fight needs some 60 sets, not 1,770.
constexpr int kReachKeepEvery = 32;
constexpr int kReachKeepAllUpTo = 128;

// Sweeps frames startFrame + 1 to lastFrame with the track's shots (as far
// as the track goes), stopping at the first frame that leaves no position.
ReachSweep SweepReach(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track,
                      int lastFrame, int margin);

// The last frame with positions left.
inline int SweepAliveUntil(const ReachSweep& sweep) {
    return sweep.emptyFrame >= 0 ? sweep.emptyFrame - 1 : sweep.lastFrame;
}

// The set at `frame` (startFrame to lastFrame); empty at emptyFrame.
ReachBits SweepSetAt(const ReachSweep& sweep, const FightTrack& track, int frame);

// A path of pads for frames startFrame + 1 to endFrame (at most
// SweepAliveUntil) through the sets, ending at the position of the set at
// endFrame nearest (goalX, goalY). Traced back from the end, each step keeps
// the move of the step after it when it can, else stands still, else takes
// the first move in DodgeMoves order that joins on.
std::vector<std::uint8_t> SweepPath(const ReachSweep& sweep, const FightTrack& track, int endFrame, int goalX,
                                    int goalY, bool fire);
