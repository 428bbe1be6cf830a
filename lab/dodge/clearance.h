// Clearance: how close a path lets the boss shots come. A frame's gap is
// the smallest, over the shots of the frame, of the gap between the
// player's hit box and the shot's along the axis where they lie furthest
// apart (0: touching, the closest a shot may come without a hit); a path's
// clearance is its smallest gap over the frames, and the frame where it is
// smallest. Gaps are measured up to kTrackReach: wider ones read as that.
//
// The widest path is the path with no hit whose clearance is largest: the
// sweep with a margin m finds a path exactly when one keeps every gap at m
// or more, so the largest such m is found by halving, each path found
// raising the floor to its own clearance, until the floor and the first
// margin known to leave no path are within kClearanceResolution: the path
// kept is then at most that much narrower than the widest (its own
// clearance, the one told, is exact).
#pragma once

#include <cstdint>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_track.h"
#include "lab/dodge/reach_sweep.h"

constexpr int kClearanceResolution = 125;  // milli-pixels: an eighth of a pixel

struct Clearance {
    int gap = -1;     // milli-pixels, kTrackReach at most; -1: the path is hit
    int frame = -1;   // the first frame at that gap; -1 when no shot comes within kTrackReach
};

// The gap of one frame of the track at player position (x, y).
int FrameGap(const PlayerShape& shape, const FightTrack& track, int frame, int x, int y);

// The clearance of `pads` played from (x, y) after startFrame through the
// track's shots, the positions worked out by the bench's moves.
Clearance ClearanceOfPads(const PlayerShape& shape, int x, int y, int startFrame, const std::vector<std::uint8_t>& pads,
                          const FightTrack& track);

// The clearance of the positions the track itself holds (the player as a
// run of the fight moved it), frames first to last.
Clearance ClearanceOfTrack(const PlayerShape& shape, const FightTrack& track, int first, int last);

// The halving between a margin known to leave a path (`low`) and one known
// not to (`high`), or kTrackReach not yet tried.
struct WidestSearch {
    int low = 0;
    int high = -1;  // -1: kTrackReach not tried
};

// The margin to sweep next, -1 when the widest is found (then `low`).
int NextMargin(const WidestSearch& search);
// A sweep at `margin` found a path of clearance `gap` (>= margin), or none (gap -1).
void NoteMargin(WidestSearch* search, int margin, int gap);

// The sweep at `margin` from (x, y) at startFrame to goalFrame: its path
// into *pads and that path's clearance, or a gap of -1 when no path keeps
// the margin all the way.
Clearance PathAtMargin(const ReachLattice& lattice, int x, int y, int startFrame, const FightTrack& track,
                       int goalFrame, int margin, bool fire, std::vector<std::uint8_t>* pads);

// The widest path, by the halving above: its pads and clearance (a gap of
// -1 when no path gets through at all). *sweeps counts the sweeps it took.
Clearance WidestPath(const ReachLattice& lattice, int x, int y, int startFrame, const FightTrack& track, int goalFrame,
                     bool fire, std::vector<std::uint8_t>* pads, int* sweeps);
