// The picture of the frame where the best path is hit: where the player
// could have stood at that frame, and the shots that close those places.
#pragma once

#include <cstdint>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_track.h"
#include "lab/dodge/reach_sweep.h"

struct DodgeSpot {
    int x;  // a player position (top-left of its sprite), milli-pixels
    int y;
    bool closed;  // a shot of the frame hits the player there
};

struct DodgePicture {
    int frame = -1;
    PlayerShape shape{};
    std::vector<DodgeSpot> spots;      // every position a move reached at the frame, before the hit test
    std::vector<HitBox> closingShots;  // the shots of the frame that close at least one of them
    HitBox player{};                   // the best path's player hit box at the frame
};

// From the track of the best path's run (frames startFrame + 1 to `frame`,
// with the hit at `frame`): the positions the sweep reaches at `frame` from
// the start through that run's shots, and the shots that close them. When
// the boss answers the player, other paths would have met other shots; the
// positions left open show where such a path might have gone.
DodgePicture PictureOfHit(const PlayerShape& shape, int startX, int startY, int startFrame, const FightTrack& track,
                          int frame);

// The picture of a frame a path passes with its least clearance: the
// positions the room counts at that frame (open, green), the shots that come
// as near as `gap` to the path's hit box (outlined), and the hit box.
DodgePicture PictureOfClearance(const PlayerShape& shape, const ReachLattice& lattice, const ReachBits& room,
                                const FightTrack& track, int frame, int gap);

// Draws the picture over a frame of the bench (0x00RRGGBB, width * height,
// the screen's own pixel coordinates): closed positions shaded red, open
// ones green, the closing shots outlined in yellow, the player's hit box in
// white.
void DrawDodgePicture(const DodgePicture& picture, std::uint32_t* pixels, int width, int height);
