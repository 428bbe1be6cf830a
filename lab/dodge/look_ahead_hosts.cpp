#include "lab/dodge/look_ahead_hosts.h"

#include <algorithm>

#include "lab/dodge/fight_play.h"

namespace {

// New looks at a frame's move when the path it expects differs from the
// one the fork ahead played.
constexpr int kReplans = 3;

}  // namespace

struct HostLookAhead {
    HostLookAheadStart start;
    ReachLattice lattice{};
    bool onLattice = false;          // (x, y) lies on `lattice`
    HostProcess* held = nullptr;    // stands at frame - 1: the path so far
    HostProcess* ahead = nullptr;   // stands at aheadEnd: the path so far, then `plan`
    int aheadEnd = 0;
    std::vector<std::uint8_t> plan;  // the pads `ahead` played after frame - 1
    FightTrack track;                // frames startFrame + 1 to aheadEnd (or frame - 1)
    LastingWindow window;
    bool windowValid = false;
    int frame = 0;
    int x = 0;
    int y = 0;
    int lastMove = kDodgeStillMove;
    LookAheadRun run;
    int forks = 0;
    bool done = false;
    HostFailure failure;
    std::string error;
};

namespace {

HostLookAheadState Fail(HostLookAhead* p, const HostFailure& failure, const std::string& error) {
    p->failure = failure;
    p->error = error;
    return HostLookAheadState::kFailed;
}

HostProcess* Fork(HostLookAhead* p, HostProcess* from) {
    HostProcess* forked = ForkToPlay(from, p->start.oversight, &p->failure, &p->error);
    if (forked != nullptr) ++p->forks;
    return forked;
}

void DropAhead(HostLookAhead* p) {
    EndHost(p->ahead);
    p->ahead = nullptr;
    p->plan.clear();
    p->track = SliceTrack(p->track, p->start.startFrame + 1, p->frame - 1);
    if (TrackFrames(p->track) == 0) p->track = EmptyTrack(p->start.startFrame + 1);
    p->aheadEnd = p->frame - 1;
    p->windowValid = false;
}

// Plays `pads` on `process` with every frame's values and adds what it
// showed to the track (replacing the frames it covers).
bool PlayInto(HostLookAhead* p, HostProcess* process, const std::vector<std::uint8_t>& pads) {
    FightSeen seen;
    FightPlay play;
    if (!PlayPads(process, p->start.oversight, pads.data(), static_cast<int>(pads.size()), p->start.shape, play, &seen,
                  &p->failure, &p->error)) {
        return false;
    }
    OverlayTrack(&p->track, seen.track);
    return true;
}

// The fork ahead anew: a fork of the held host that plays `pads` from
// `frame` on.
bool PlayAhead(HostLookAhead* p, const std::vector<std::uint8_t>& pads) {
    DropAhead(p);
    p->ahead = Fork(p, p->held);
    if (p->ahead == nullptr) return false;
    if (!PlayInto(p, p->ahead, pads)) return false;
    p->plan = pads;
    p->aheadEnd = p->frame - 1 + static_cast<int>(pads.size());
    return true;
}

// The fork ahead run on, standing still, to `known`.
bool ExtendAhead(HostLookAhead* p, int known) {
    if (p->ahead == nullptr) {
        return PlayAhead(p, std::vector<std::uint8_t>(static_cast<std::size_t>(known - p->frame + 1),
                                                      DodgePad(kDodgeStillMove, p->start.fire)));
    }
    if (p->aheadEnd >= known) return true;
    const std::vector<std::uint8_t> still(static_cast<std::size_t>(known - p->aheadEnd),
                                          DodgePad(kDodgeStillMove, p->start.fire));
    if (!PlayInto(p, p->ahead, still)) return false;
    p->plan.insert(p->plan.end(), still.begin(), still.end());
    p->aheadEnd = known;
    return true;
}

// Where the player stands at frame - 1, on a lattice through it (a boss that
// moved the player off the lattice gets a lattice of its own).
void FollowPlayer(HostLookAhead* p) {
    if (p->onLattice && (p->x - p->lattice.originX) % 2000 == 0 && (p->y - p->lattice.originY) % 2000 == 0 &&
        PlayerInsidePlayfield(p->start.shape, p->x, p->y)) {
        return;
    }
    p->onLattice = MakeReachLattice(p->start.shape, p->x, p->y, &p->lattice);
    p->window = LastingWindow{};
    p->window.lattice = p->lattice;
    p->windowValid = false;
}

// The path the rule now expects from frame to `known`: the move, then its
// walk through the lasting sets; or, caught, the longest way.
std::vector<std::uint8_t> Expected(HostLookAhead* p, int known) {
    const ReachLattice& l = p->lattice;
    const int move = LastingMove(p->window, p->track, p->frame, LatticeColumn(l, p->x), LatticeRow(l, p->y), p->lastMove);
    std::vector<std::uint8_t> pads;
    if (move < 0) {
        int caughtAt = -1;
        pads = LongestWay(l, p->track, p->frame, known, p->x, p->y, p->start.fire, &caughtAt);
    } else {
        const std::uint8_t pad = DodgePad(move, p->start.fire);
        int x = p->x;
        int y = p->y;
        StepPlayer(l.shape, pad, &x, &y);
        pads.push_back(pad);
        const std::vector<std::uint8_t> walk = LastingWalk(p->window, p->track, p->frame + 1, x, y, move, p->start.fire);
        pads.insert(pads.end(), walk.begin(), walk.end());
    }
    pads.resize(static_cast<std::size_t>(known - p->frame + 1), DodgePad(kDodgeStillMove, p->start.fire));
    return pads;
}

// The track's record of `frame`: where the player stood and whether it was hit.
void Commit(HostLookAhead* p, std::uint8_t pad) {
    const auto i = static_cast<std::size_t>(p->frame - p->track.firstFrame);
    p->run.path.push_back(pad);
    p->lastMove = std::max(DodgeMoveOfPad(pad), 0);
    p->x = p->track.playerX[i];
    p->y = p->track.playerY[i];
    if (p->track.hitsOnPlayer[i] > 0) {
        p->run.firstHit = p->frame;
        p->done = true;
    }
    ++p->frame;
    if (p->frame > p->start.goalFrame) p->done = true;
}

}  // namespace

HostLookAhead* StartHostLookAhead(const HostLookAheadStart& start) {
    auto* p = new HostLookAhead{};
    p->start = start;
    p->frame = start.startFrame + 1;
    p->x = start.startX;
    p->y = start.startY;
    p->aheadEnd = start.startFrame;
    p->track = EmptyTrack(start.startFrame + 1);
    p->done = start.goalFrame <= start.startFrame;
    return p;
}

void EndHostLookAhead(HostLookAhead* p) {
    if (p == nullptr) return;
    EndHost(p->ahead);
    EndHost(p->held);
    delete p;
}

HostLookAheadState StepHostLookAhead(HostLookAhead* p) {
    if (!p->error.empty()) return HostLookAheadState::kFailed;
    if (p->done) return HostLookAheadState::kDone;
    if (p->held == nullptr) {
        p->held = Fork(p, p->start.root);
        if (p->held == nullptr) return Fail(p, p->failure, p->error);
    }
    FollowPlayer(p);
    const int known = std::min(KnownUntil(p->start.look, p->frame), p->start.goalFrame);
    std::uint8_t pad = DodgePad(kDodgeStillMove, p->start.fire);
    if (known < p->frame || !p->onLattice) {
        // Knowing nothing of the frame (or with no lattice to plan on), it
        // stands still; the held host shows what that meets.
        DropAhead(p);
        if (!PlayInto(p, p->held, {pad})) return Fail(p, p->failure, p->error);
        Commit(p, pad);
        return p->done ? HostLookAheadState::kDone : HostLookAheadState::kRunning;
    }
    if (!ExtendAhead(p, known)) return Fail(p, p->failure, p->error);
    if (p->windowValid) {
        MoveLastingWindow(&p->window, p->track, p->frame, known);
    } else {
        p->window = MakeLastingWindow(p->lattice, p->track, p->frame, known);
        p->windowValid = true;
    }
    for (int look = 0; look <= kReplans; ++look) {
        const std::vector<std::uint8_t> expected = Expected(p, known);
        if (expected.front() == p->plan.front() || look == kReplans) break;
        if (!PlayAhead(p, expected)) return Fail(p, p->failure, p->error);
        p->window = MakeLastingWindow(p->lattice, p->track, p->frame, known);
        p->windowValid = true;
    }
    pad = p->plan.front();
    p->plan.erase(p->plan.begin());
    FightSeen seen;
    FightPlay play;
    play.values = false;
    if (!PlayPads(p->held, p->start.oversight, &pad, 1, p->start.shape, play, &seen, &p->failure, &p->error)) {
        return Fail(p, p->failure, p->error);
    }
    Commit(p, pad);
    return p->done ? HostLookAheadState::kDone : HostLookAheadState::kRunning;
}

const LookAheadRun& HostLookAheadRunOf(const HostLookAhead* p) { return p->run; }
int HostLookAheadFrame(const HostLookAhead* p) { return p->frame; }
int HostLookAheadForks(const HostLookAhead* p) { return p->forks; }
const HostFailure& HostLookAheadFailure(const HostLookAhead* p) { return p->failure; }
const std::string& HostLookAheadError(const HostLookAhead* p) { return p->error; }
