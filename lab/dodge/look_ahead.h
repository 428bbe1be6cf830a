// A player that sees only part of the future: the dodge's planner with a
// look-ahead. At frame t it knows the boss's and its shots' records up to
// frame t + horizon, no further, and commits the input of frame t; with a
// reaction of N frames, the input of frame t is chosen from what it knew
// at t - N (so it knows up to t - N + horizon).
//
// Its rule, each frame: among the moves after which some path lasts, clear
// of every shot it knows of, to the last frame it knows (the lasting
// window), it takes the one that brings the shots of the frame least close
// (the search's danger measure); on a tie it stands still, else keeps its
// last move, else takes the first in DodgeMoves order. When no move lasts it
// is caught whatever it does: it takes the path through what it knows that
// lasts longest. Knowing nothing of the frame at all (a reaction longer
// than the horizon), it stands still.
//
// Nothing in the rule looks past the last frame the planner knows.
#pragma once

#include <cstdint>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_track.h"
#include "lab/dodge/lasting_window.h"

struct LookAhead {
    int horizon = 0;   // frames of the future known
    int reaction = 0;  // frames between knowing and moving
};

// The last frame the planner knows when it picks the input of `frame`.
inline int KnownUntil(const LookAhead& look, int frame) { return frame - look.reaction + look.horizon; }

// Seconds of the bench's 17 ms frames.
inline double FrameSeconds(int frames) { return frames * 0.017; }

struct LookAheadRun {
    // Pads after the start frame: to the goal when it got through, else up
    // to and with the frame it was hit at.
    std::vector<std::uint8_t> path;
    int firstHit = -1;  // -1: through
};

// The move into `frame` from the lattice position (column, row), whose last
// move was `lastMove`, by the rule above; the window's sets must cover
// `frame`. -1 when no move lasts.
int LastingMove(const LastingWindow& window, const FightTrack& track, int frame, int column, int row, int lastMove);

// The pads the rule makes from (x, y) at `frame` - 1 through frames `frame`
// to `window.last`, knowing nothing more than the window: the path the
// planner expects to take. (x, y) must be in the window's set at `frame`
// after one of the moves.
std::vector<std::uint8_t> LastingWalk(const LastingWindow& window, const FightTrack& track, int frame, int x, int y,
                                      int lastMove, bool fire);

// The path through frames `frame` to `last` of the track from (x, y) at
// `frame` - 1 that lasts longest, up to and with the frame no position is
// left at (the caught planner's way). *caughtAt: that frame, -1 when the
// path lasts to `last`.
std::vector<std::uint8_t> LongestWay(const ReachLattice& lattice, const FightTrack& track, int frame, int last, int x,
                                     int y, bool fire, int* caughtAt);

// The planner through a fight that does not depend on the player: the
// track holds every frame's shots from startFrame + 1 to goalFrame.
LookAheadRun PlanLookAhead(const ReachLattice& lattice, int startX, int startY, int startFrame, int goalFrame,
                           const FightTrack& track, const LookAhead& look, bool fire);
