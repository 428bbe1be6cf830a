// The positions from which a path lasts: for each frame of a window of
// frames [first, last], the lattice positions the player can stand at then
// from which some input keeps it clear of every shot of the track up to
// `last`. Worked out backwards from `last`: there, the positions no shot
// hits; a frame before, those no shot hits that some move takes into the
// set after (the moves are symmetric, so the positions one move from a set
// are the set spread by one frame).
//
// A planner that knows the fight only up to a frame moves its window on as
// it goes: a frame more at the end can only take positions away, and once a
// frame's set comes out as it was, every earlier one does too, so the new
// frame's effect is followed back only as far as it reaches.
#pragma once

#include <deque>

#include "lab/dodge/fight_track.h"
#include "lab/dodge/reach_sweep.h"

struct LastingWindow {
    ReachLattice lattice{};
    int first = 0;
    int last = -1;               // first > last: no frames
    std::deque<ReachBits> sets;  // sets[i]: frame first + i
};

// The window [first, last] over the track (a frame the track lacks has no shots).
LastingWindow MakeLastingWindow(const ReachLattice& lattice, const FightTrack& track, int first, int last);

// Moves the window to [first, last], neither before where it was: the
// frames before `first` are dropped and those after its old end added. The
// track must be the one the window was made with, with frames added after
// its old end at most.
void MoveLastingWindow(LastingWindow* window, const FightTrack& track, int first, int last);

inline bool LastingHas(const LastingWindow& w, int frame, int column, int row) {
    return frame >= w.first && frame <= w.last &&
           ReachHas(w.lattice, w.sets[static_cast<std::size_t>(frame - w.first)], column, row);
}
