// Room: for each frame, how much of the playfield the player could stand in
// then without a hit and still get through. A position counts at a frame
// when it can be reached with no hit from some place in the playfield at the
// start (not only from where the player stood: the first second of every
// stretch would then be its narrowest), and some path from it lasts, with
// no hit, to the end (or, when the player's start does not get through, as
// long as its longest path does): the exact sweep's sets forward, met with
// the lasting sets backward from the end. Room is that count as a share of
// the lattice's positions.
#pragma once

#include <vector>

#include "lab/dodge/fight_track.h"
#include "lab/dodge/reach_sweep.h"

struct Room {
    int firstFrame = 0;            // the frame of positions[0] (the start frame + 1)
    std::vector<int> positions;    // per frame to the last asked
    int total = 0;                 // the lattice's positions
    int leastFrame = -1;           // the first frame with the fewest
    int least = 0;
};

inline double RoomPercent(const Room& room, int positions) {
    return room.total > 0 ? 100.0 * positions / room.total : 0.0;
}

// Frames startFrame + 1 to lastFrame of the track's shots (a frame the track
// lacks has none). With `keep`, the positions counted at frame `keepFrame`
// go into it too.
Room RoomOf(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track, int lastFrame,
            int keepFrame = -1, ReachBits* keep = nullptr);

// The positions counted at one frame of those (as RoomOf keeps them).
ReachBits RoomSetAt(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track,
                    int lastFrame, int frame);

// The frames whose room is the least (the narrowest), in order.
std::vector<int> NarrowestFrames(const Room& room);
