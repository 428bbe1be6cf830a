#include "lab/dodge/clearance.h"

#include <algorithm>
#include <utility>

#include "lab/dodge/danger.h"

int FrameGap(const PlayerShape& shape, const FightTrack& track, int frame, int x, int y) {
    const HitBox player = PlayerHitBox(shape, x, y);
    const FrameShots shots = TrackShotsAt(track, frame);
    long long gap = kTrackReach;
    for (std::size_t i = 0; i < shots.count; ++i) gap = std::min(gap, BoxGap(player, shots.boxes[i]));
    return static_cast<int>(std::max<long long>(gap, -1));
}

namespace {

void Note(Clearance* c, int frame, int gap) {
    if (c->gap < 0 && c->frame >= 0) return;  // hit already
    if (gap < 0) {
        *c = Clearance{-1, frame};
        return;
    }
    if (gap < kTrackReach && (c->frame < 0 || gap < c->gap)) *c = Clearance{gap, frame};
}

}  // namespace

Clearance ClearanceOfPads(const PlayerShape& shape, int x, int y, int startFrame, const std::vector<std::uint8_t>& pads,
                          const FightTrack& track) {
    Clearance c{kTrackReach, -1};
    for (std::size_t i = 0; i < pads.size(); ++i) {
        StepPlayer(shape, pads[i], &x, &y);
        const int frame = startFrame + 1 + static_cast<int>(i);
        Note(&c, frame, FrameGap(shape, track, frame, x, y));
    }
    return c;
}

Clearance ClearanceOfTrack(const PlayerShape& shape, const FightTrack& track, int first, int last) {
    Clearance c{kTrackReach, -1};
    for (int frame = std::max(first, track.firstFrame); frame <= std::min(last, TrackLastFrame(track)); ++frame) {
        const auto i = static_cast<std::size_t>(frame - track.firstFrame);
        Note(&c, frame, FrameGap(shape, track, frame, track.playerX[i], track.playerY[i]));
    }
    return c;
}

int NextMargin(const WidestSearch& s) {
    if (s.high < 0) return s.low >= kTrackReach ? -1 : kTrackReach;
    if (s.high - s.low <= kClearanceResolution) return -1;
    return s.low + (s.high - s.low) / 2;
}

void NoteMargin(WidestSearch* s, int margin, int gap) {
    if (gap >= 0) {
        s->low = std::max(s->low, std::min(gap, kTrackReach));
        if (s->high < 0 && s->low >= kTrackReach) s->high = kTrackReach + 1;
    } else {
        s->high = margin;
    }
}

Clearance PathAtMargin(const ReachLattice& lattice, int x, int y, int startFrame, const FightTrack& track,
                       int goalFrame, int margin, bool fire, std::vector<std::uint8_t>* pads) {
    const ReachSweep sweep = SweepReach(lattice, x, y, startFrame, track, goalFrame, margin);
    if (sweep.emptyFrame >= 0 || sweep.lastFrame < goalFrame) return Clearance{};
    *pads = SweepPath(sweep, track, goalFrame, x, y, fire);
    return ClearanceOfPads(lattice.shape, x, y, startFrame, *pads, track);
}

Clearance WidestPath(const ReachLattice& lattice, int x, int y, int startFrame, const FightTrack& track, int goalFrame,
                     bool fire, std::vector<std::uint8_t>* pads, int* sweeps) {
    *sweeps = 1;
    Clearance best = PathAtMargin(lattice, x, y, startFrame, track, goalFrame, 0, fire, pads);
    if (best.gap < 0) return best;
    WidestSearch search{best.gap, -1};
    for (int margin = NextMargin(search); margin >= 0; margin = NextMargin(search)) {
        std::vector<std::uint8_t> wider;
        const Clearance found = PathAtMargin(lattice, x, y, startFrame, track, goalFrame, margin, fire, &wider);
        ++*sweeps;
        NoteMargin(&search, margin, found.gap);
        if (found.gap >= 0) {
            best = found;
            *pads = std::move(wider);
        }
    }
    return best;
}
