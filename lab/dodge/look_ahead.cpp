#include "lab/dodge/look_ahead.h"

#include <algorithm>

#include "lab/dodge/danger.h"

namespace {

// Ties between moves of equal danger: still, then the last move, then the
// DodgeMoves order.
int TieRank(int move, int lastMove) {
    if (move == kDodgeStillMove) return 0;
    if (move == lastMove) return 1;
    return 2 + move;
}

bool HitAt(const PlayerShape& shape, const FightTrack& track, int frame, int x, int y) {
    const HitBox player = PlayerHitBox(shape, x, y);
    const FrameShots shots = TrackShotsAt(track, frame);
    for (std::size_t i = 0; i < shots.count; ++i) {
        if (BoxGap(player, shots.boxes[i]) < 0) return true;
    }
    return false;
}

}  // namespace

int LastingMove(const LastingWindow& window, const FightTrack& track, int frame, int column, int row, int lastMove) {
    const ReachLattice& l = window.lattice;
    const FrameShots shots = TrackShotsAt(track, frame);
    int best = -1;
    double bestDanger = 0;
    for (int move = 0; move < kDodgeMoveCount; ++move) {
        int x = LatticeX(l, column);
        int y = LatticeY(l, row);
        StepPlayer(l.shape, DodgeMoves()[static_cast<std::size_t>(move)].pad, &x, &y);
        if (!LastingHas(window, frame, LatticeColumn(l, x), LatticeRow(l, y))) continue;
        const double danger = FrameDanger(PlayerHitBox(l.shape, x, y), shots.boxes, shots.count);
        if (best < 0 || danger < bestDanger ||
            (danger == bestDanger && TieRank(move, lastMove) < TieRank(best, lastMove))) {
            best = move;
            bestDanger = danger;
        }
    }
    return best;
}

std::vector<std::uint8_t> LastingWalk(const LastingWindow& window, const FightTrack& track, int frame, int x, int y,
                                      int lastMove, bool fire) {
    const ReachLattice& l = window.lattice;
    std::vector<std::uint8_t> pads;
    for (int f = frame; f <= window.last; ++f) {
        const int move = LastingMove(window, track, f, LatticeColumn(l, x), LatticeRow(l, y), lastMove);
        if (move < 0) break;
        const std::uint8_t pad = DodgePad(move, fire);
        StepPlayer(l.shape, pad, &x, &y);
        pads.push_back(pad);
        lastMove = move;
    }
    return pads;
}

std::vector<std::uint8_t> LongestWay(const ReachLattice& lattice, const FightTrack& track, int frame, int last, int x,
                                     int y, bool fire, int* caughtAt) {
    const ReachSweep sweep = SweepReach(lattice, x, y, frame - 1, track, last, 0);
    std::vector<std::uint8_t> pads = SweepPath(sweep, track, SweepAliveUntil(sweep), x, y, fire);
    *caughtAt = sweep.emptyFrame;
    if (sweep.emptyFrame >= 0) pads.push_back(DodgePad(kDodgeStillMove, fire));
    return pads;
}

LookAheadRun PlanLookAhead(const ReachLattice& lattice, int startX, int startY, int startFrame, int goalFrame,
                           const FightTrack& track, const LookAhead& look, bool fire) {
    LookAheadRun run;
    int x = startX;
    int y = startY;
    int lastMove = kDodgeStillMove;
    LastingWindow window;
    window.lattice = lattice;
    for (int frame = startFrame + 1; frame <= goalFrame; ++frame) {
        const int known = std::min(KnownUntil(look, frame), goalFrame);
        int move = kDodgeStillMove;
        if (known >= frame) {
            MoveLastingWindow(&window, track, frame, known);
            move = LastingMove(window, track, frame, LatticeColumn(lattice, x), LatticeRow(lattice, y), lastMove);
            if (move < 0) {
                // Caught within what it knows: no later frame can free it.
                int caughtAt = -1;
                const std::vector<std::uint8_t> way = LongestWay(lattice, track, frame, known, x, y, fire, &caughtAt);
                run.path.insert(run.path.end(), way.begin(), way.end());
                run.firstHit = caughtAt;
                return run;
            }
        }
        const std::uint8_t pad = DodgePad(move, fire);
        StepPlayer(lattice.shape, pad, &x, &y);
        run.path.push_back(pad);
        lastMove = move;
        // A move the window allowed is clear of the frame's shots; standing
        // still knowing nothing may not be.
        if (known < frame && HitAt(lattice.shape, track, frame, x, y)) {
            run.firstHit = frame;
            return run;
        }
    }
    return run;
}
