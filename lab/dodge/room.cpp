#include "lab/dodge/room.h"

#include <algorithm>
#include <bit>

namespace {

int CountBoth(const ReachBits& a, const ReachBits& b) {
    int count = 0;
    for (std::size_t w = 0; w < a.size(); ++w) count += std::popcount(a[w] & b[w]);
    return count;
}

// How far the player's paths last: the end, or the frame before the first
// one that leaves none.
int LastingEnd(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track,
               int lastFrame) {
    const ReachSweep sweep = SweepReach(lattice, startX, startY, startFrame, track, lastFrame, 0);
    return std::max(SweepAliveUntil(sweep), startFrame);
}

}  // namespace

Room RoomOf(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track, int lastFrame,
            int keepFrame, ReachBits* keep) {
    if (keep != nullptr) *keep = EmptyReach(lattice);
    Room room;
    room.firstFrame = startFrame + 1;
    room.total = lattice.columns * lattice.rows;
    const int frames = std::max(lastFrame - startFrame, 0);
    room.positions.assign(static_cast<std::size_t>(frames), 0);
    if (frames == 0) return room;

    const int end = LastingEnd(lattice, startX, startY, startFrame, track, lastFrame);

    // The lasting sets, every kReachKeepEvery-th kept (counted back from the
    // end); those between are worked out again a block at a time.
    const int every = kReachKeepEvery;
    std::vector<ReachBits> kept;  // kept[k]: frame end - k * every
    if (end > startFrame) {
        ReachBits set = SafeReach(lattice, track, end, 0);
        kept.push_back(set);
        for (int frame = end - 1; frame > startFrame; --frame) {
            ReachBits before;
            AdvanceReach(lattice, track, frame, 0, set, &before);
            set.swap(before);
            if ((end - frame) % every == 0) kept.push_back(set);
        }
    }

    ReachBits reach = FullReach(lattice);
    std::vector<ReachBits> block;  // lasting sets of frames [blockFirst, blockTop]
    int blockFirst = 0;
    for (int frame = startFrame + 1; frame <= end; ++frame) {
        ReachBits next;
        AdvanceReach(lattice, track, frame, 0, reach, &next);
        reach.swap(next);
        if (block.empty() || frame - blockFirst >= static_cast<int>(block.size())) {
            // The block whose top kept set is the first at or after this frame.
            const int k = (end - frame) / every;
            const int top = end - k * every;
            blockFirst = std::max(top - every + 1, startFrame + 1);
            block.assign(static_cast<std::size_t>(top - blockFirst + 1), ReachBits{});
            block.back() = kept[static_cast<std::size_t>(k)];
            for (int f = top - 1; f >= blockFirst; --f) {
                AdvanceReach(lattice, track, f, 0, block[static_cast<std::size_t>(f + 1 - blockFirst)],
                             &block[static_cast<std::size_t>(f - blockFirst)]);
            }
        }
        const ReachBits& lasting = block[static_cast<std::size_t>(frame - blockFirst)];
        room.positions[static_cast<std::size_t>(frame - startFrame - 1)] = CountBoth(reach, lasting);
        if (keep != nullptr && frame == keepFrame) {
            for (std::size_t w = 0; w < keep->size(); ++w) (*keep)[w] = reach[w] & lasting[w];
        }
    }
    for (std::size_t i = 0; i < room.positions.size(); ++i) {
        if (room.leastFrame < 0 || room.positions[i] < room.least) {
            room.least = room.positions[i];
            room.leastFrame = room.firstFrame + static_cast<int>(i);
        }
    }
    return room;
}

ReachBits RoomSetAt(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track,
                    int lastFrame, int frame) {
    const int end = LastingEnd(lattice, startX, startY, startFrame, track, lastFrame);
    if (frame <= startFrame || frame > end) return EmptyReach(lattice);
    ReachBits lasting = SafeReach(lattice, track, end, 0);
    for (int f = end - 1; f >= frame; --f) {
        ReachBits before;
        AdvanceReach(lattice, track, f, 0, lasting, &before);
        lasting.swap(before);
    }
    ReachBits reach = FullReach(lattice);
    for (int f = startFrame + 1; f <= frame; ++f) {
        ReachBits next;
        AdvanceReach(lattice, track, f, 0, reach, &next);
        reach.swap(next);
    }
    for (std::size_t w = 0; w < reach.size(); ++w) reach[w] &= lasting[w];
    return reach;
}

std::vector<int> NarrowestFrames(const Room& room) {
    std::vector<int> frames;
    for (std::size_t i = 0; i < room.positions.size(); ++i) {
        if (room.positions[i] == room.least) frames.push_back(room.firstFrame + static_cast<int>(i));
    }
    return frames;
}
