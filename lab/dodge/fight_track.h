// What one run of the fight showed, frame by frame: the hit boxes of the
// boss shots in play, where the player stood and whether it was hit. Made
// from the checkpoint values a plug-in host sends (every frame), kept as
// compact as the dodge needs: only shots that could come within
// kTrackReach of the player's hit box anywhere in the playfield.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/engine/state_values.h"
#include "sim/entity.h"

// Milli-pixels around the places the player's hit box can be inside which
// shots are kept: the gaps the dodge measures (its clearance) go up to this.
constexpr int kTrackReach = 64000;

struct FightTrack {
    int firstFrame = 0;  // the frame of entry 0
    std::vector<std::uint32_t> shotStart{0};  // entry i's shots: [shotStart[i], shotStart[i + 1])
    std::vector<HitBox> shots;
    std::vector<int> playerX;
    std::vector<int> playerY;
    std::vector<int> hitsOnPlayer;
    std::vector<int> inPlay;  // boss shots in play, wherever they are
};

inline int TrackFrames(const FightTrack& track) { return static_cast<int>(track.playerX.size()); }
inline int TrackLastFrame(const FightTrack& track) { return track.firstFrame + TrackFrames(track) - 1; }
inline bool TrackHas(const FightTrack& track, int frame) {
    return frame >= track.firstFrame && frame <= TrackLastFrame(track);
}

// The shots of one frame the track holds.
struct FrameShots {
    const HitBox* boxes;
    std::size_t count;
};
FrameShots TrackShotsAt(const FightTrack& track, int frame);

// A track whose first entry will be `firstFrame`.
FightTrack EmptyTrack(int firstFrame);

// Adds the next frame from a checkpoint's values (the four groups as the
// host lays them out) and that frame's hits on the player. Shots that come
// nowhere near where a player of this shape can be are left out.
void AppendToTrack(FightTrack* track, const PlayerShape& shape, const std::int32_t groupSizes[kStateGroupCount],
                 const std::int32_t* values, int hitsOnPlayer);

// Replaces the frames `from` holds (which must follow on from or overlap
// `track`'s) and keeps the rest of `track`: a newer look at the same frames.
void OverlayTrack(FightTrack* track, const FightTrack& from);

// The frames [first, last] of a track (clipped to what it holds).
FightTrack SliceTrack(const FightTrack& track, int first, int last);
