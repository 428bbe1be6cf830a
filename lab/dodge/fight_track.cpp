#include "lab/dodge/fight_track.h"

#include <algorithm>

namespace {

// Where any part of the player's hit box can be, over every position in the
// playfield, widened by kTrackReach: a shot wholly outside it can never hit,
// nor come near enough to count in a gap.
HitBox ReachOfPlayerHitBox(const PlayerShape& shape) {
    const HitBox topLeft = PlayerHitBox(shape, kPlayfieldLeft, kPlayfieldTop);
    const HitBox bottomRight =
        PlayerHitBox(shape, kPlayfieldRight - shape.width, kPlayfieldBottom - shape.height);
    return HitBox{topLeft.left - kTrackReach, topLeft.top - kTrackReach, bottomRight.right + kTrackReach,
                  bottomRight.bottom + kTrackReach};
}

bool CanTouch(const HitBox& shot, const HitBox& reach) {
    // The hit test's own comparisons: boxes that only touch do not hit.
    return shot.left < reach.right && reach.left < shot.right && shot.top < reach.bottom &&
           reach.top < shot.bottom;
}

}  // namespace

FightTrack EmptyTrack(int firstFrame) {
    FightTrack track;
    track.firstFrame = firstFrame;
    return track;
}

FrameShots TrackShotsAt(const FightTrack& track, int frame) {
    if (!TrackHas(track, frame)) return FrameShots{nullptr, 0};
    const auto i = static_cast<std::size_t>(frame - track.firstFrame);
    return FrameShots{track.shots.data() + track.shotStart[i], track.shotStart[i + 1] - track.shotStart[i]};
}

void AppendToTrack(FightTrack* track, const PlayerShape& shape, const std::int32_t groupSizes[kStateGroupCount],
                   const std::int32_t* values, int hitsOnPlayer) {
    const std::int32_t* player = values;
    const std::int32_t* bossShots = values + groupSizes[kGroupPlayer] + groupSizes[kGroupPlayerShots] +
                                    groupSizes[kGroupBoss];
    track->playerX.push_back(groupSizes[kGroupPlayer] >= 2 ? player[0] : 0);
    track->playerY.push_back(groupSizes[kGroupPlayer] >= 2 ? player[1] : 0);
    track->hitsOnPlayer.push_back(hitsOnPlayer);
    const int size = groupSizes[kGroupBossShots];
    const int count = size >= 1 ? std::min(bossShots[0], (size - 1) / kShotFields) : 0;
    const HitBox reach = ReachOfPlayerHitBox(shape);
    int inPlay = 0;
    for (int i = 0; i < count; ++i) {
        const std::int32_t* v = bossShots + 1 + i * kShotFields;
        // x, y, width, height, hitWidth, hitHeight, active, param, param2
        if (v[6] == 0) continue;
        ++inPlay;
        Shot shot{};
        shot.x = v[0];
        shot.y = v[1];
        shot.width = v[2];
        shot.height = v[3];
        shot.hitWidth = v[4];
        shot.hitHeight = v[5];
        const HitBox box = GetHitBox(&shot);
        if (CanTouch(box, reach)) track->shots.push_back(box);
    }
    track->shotStart.push_back(static_cast<std::uint32_t>(track->shots.size()));
    track->inPlay.push_back(inPlay);
}

FightTrack SliceTrack(const FightTrack& track, int first, int last) {
    first = std::max(first, track.firstFrame);
    last = std::min(last, TrackLastFrame(track));
    FightTrack slice = EmptyTrack(first);
    for (int frame = first; frame <= last; ++frame) {
        const auto i = static_cast<std::size_t>(frame - track.firstFrame);
        const FrameShots shots = TrackShotsAt(track, frame);
        slice.shots.insert(slice.shots.end(), shots.boxes, shots.boxes + shots.count);
        slice.shotStart.push_back(static_cast<std::uint32_t>(slice.shots.size()));
        slice.playerX.push_back(track.playerX[i]);
        slice.playerY.push_back(track.playerY[i]);
        slice.hitsOnPlayer.push_back(track.hitsOnPlayer[i]);
        slice.inPlay.push_back(track.inPlay[i]);
    }
    return slice;
}

void OverlayTrack(FightTrack* track, const FightTrack& from) {
    if (TrackFrames(from) == 0) return;
    if (from.firstFrame > TrackLastFrame(*track) + 1 || from.firstFrame < track->firstFrame) {
        *track = from;  // nothing of the old frames joins on
        return;
    }
    FightTrack merged = SliceTrack(*track, track->firstFrame, from.firstFrame - 1);
    if (TrackFrames(merged) == 0) merged = EmptyTrack(from.firstFrame);
    const FightTrack tail = SliceTrack(*track, TrackLastFrame(from) + 1, TrackLastFrame(*track));
    for (const FightTrack* part : {&from, &tail}) {
        for (int frame = part->firstFrame; frame <= TrackLastFrame(*part); ++frame) {
            const auto i = static_cast<std::size_t>(frame - part->firstFrame);
            const FrameShots shots = TrackShotsAt(*part, frame);
            merged.shots.insert(merged.shots.end(), shots.boxes, shots.boxes + shots.count);
            merged.shotStart.push_back(static_cast<std::uint32_t>(merged.shots.size()));
            merged.playerX.push_back(part->playerX[i]);
            merged.playerY.push_back(part->playerY[i]);
            merged.hitsOnPlayer.push_back(part->hitsOnPlayer[i]);
            merged.inPlay.push_back(part->inPlay[i]);
        }
    }
    *track = std::move(merged);
}
