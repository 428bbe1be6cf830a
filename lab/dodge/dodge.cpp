#include "lab/dodge/dodge.h"

#include <algorithm>

#include "lab/dodge/dodge_search.h"
#include "lab/dodge/fight_play.h"
#include "lab/dodge/look_ahead_hosts.h"
#include "lab/dodge/player_probes.h"
#include "lab/dodge/reach_sweep.h"
#include "lab/session/host_calls.h"
#include "lab/session/host_session.h"
#include "lab/session/session_forks.h"
#include "lab/wire/shared_memory.h"
#include "sim/simulation.h"

namespace {

// Frames a probe runs in one unit of work: a few milliseconds.
constexpr int kProbeChunk = 256;

enum class Phase { kProbe, kSweep, kWiden, kSearch, kCheck, kLookAhead, kLookCheck, kDone, kFailed, kCancelled };

// What the check expects of the path it plays.
enum class Claim {
    kExactPath,    // the sweep's path: no hit, and the probes' records
    kExactProof,   // the sweep's best path: hit first at claimFrame, and the probes' records
    kSearchFound,  // the search's path: no hit
    kSearchBest,   // the search's best path: hit first at claimFrame
};

}  // namespace

struct DodgeRun {
    DodgeRequest request;
    HostOversight oversight;
    HostProcess* root = nullptr;
    Player startPlayer{};
    PlayerShape shape{};
    int startFrame = 0;
    int goalFrame = 0;
    std::int64_t startedNs = 0;
    Phase phase = Phase::kProbe;
    bool cancel = false;

    // Probing: the probes run side by side, a chunk at a time, so a
    // difference one of them finds early spares the others' frames.
    HostProcess* probeProcess[kProbeCount] = {};
    int probeDone[kProbeCount] = {};  // frames each probe has run
    int probeX[kProbeCount] = {};     // where the bench's moves alone put it
    int probeY[kProbeCount] = {};
    FightSeen still;        // probe 0, with its values: the shots of every frame
    int firstDifference = 0;  // the first frame the probes (or the bench's moves) disagree on

    ReachLattice lattice{};
    bool haveLattice = false;  // the start lies inside the playfield

    // Widening: the halving between margins, and the widest path found.
    WidestSearch widest;
    std::vector<std::uint8_t> widestPath;

    DodgeSearch* search = nullptr;
    Claim claim = Claim::kExactPath;
    int claimFrame = -1;

    // The planner: exact on the probes' fight, or on forks of the host.
    bool lookExact = false;
    LeastHorizonSearch least;
    int runHorizon = 0;               // of the run under way
    HostLookAhead* planner = nullptr;
    LookAheadRun lookRun;             // the run the planner's answer keeps
    bool lookClaimed = false;         // lookRun's hit is a run's own word (not a stand-in for none)
    std::int64_t lookStartedNs = 0;

    DodgeAnswer answer;
    HostFailure failure;
    std::string error;
};

namespace {

std::uint8_t StillPad(const DodgeRun* run) { return DodgePad(kDodgeStillMove, run->request.fire); }

void FailRun(DodgeRun* run, const HostFailure& failure, const std::string& error) {
    run->failure = failure;
    run->error = error;
    run->phase = Phase::kFailed;
}

// ---- probes ------------------------------------------------------------------

void NoteDifference(DodgeRun* run, int frame) { run->firstDifference = std::min(run->firstDifference, frame); }

// How far probe `probe` runs: probe 0 (standing still, with its values) as
// far as the sweep can use its shots, and far enough to show the search
// what comes first; the others as far as nothing has yet been seen to differ.
int ProbeEnd(const DodgeRun* run, int probe) {
    if (probe > 0) return std::min(run->goalFrame, run->firstDifference - 1);
    return std::min(run->goalFrame, std::max(run->firstDifference - 1, run->startFrame + SearchSettings{}.lookahead));
}

void EndProbes(DodgeRun* run) {
    for (HostProcess*& process : run->probeProcess) {
        EndHost(process);
        process = nullptr;
    }
}

void ProbeUnit(DodgeRun* run) {
    // The probe furthest behind goes next (probe 0 first on a tie), so probe
    // 0's records are always there to compare the others' with.
    int probe = -1;
    for (int p = 0; p < kProbeCount; ++p) {
        if (run->startFrame + run->probeDone[p] >= ProbeEnd(run, p)) continue;
        if (probe < 0 || run->probeDone[p] < run->probeDone[probe]) probe = p;
    }
    if (probe < 0) {
        EndProbes(run);
        run->phase = Phase::kSweep;
        return;
    }
    HostFailure failure;
    std::string error;
    if (run->probeProcess[probe] == nullptr) {
        run->probeProcess[probe] = ForkToPlay(run->root, run->oversight, &failure, &error);
        if (run->probeProcess[probe] == nullptr) return FailRun(run, failure, error);
        run->probeX[probe] = run->startPlayer.x;
        run->probeY[probe] = run->startPlayer.y;
    }
    const int done = run->probeDone[probe];
    const int chunk = std::min(kProbeChunk, ProbeEnd(run, probe) - (run->startFrame + done));
    std::vector<std::uint8_t> pads(static_cast<std::size_t>(chunk));
    for (int i = 0; i < chunk; ++i) pads[static_cast<std::size_t>(i)] = ProbePad(probe, done + i, run->request.fire);
    FightPlay play;
    play.values = probe == 0;
    FightSeen other;
    FightSeen* seen = probe == 0 ? &run->still : &other;
    const std::size_t before = seen->hashes.size();
    if (!PlayPads(run->probeProcess[probe], run->oversight, pads.data(), chunk, run->shape, play, seen, &failure, &error)) {
        return FailRun(run, failure, error);
    }
    for (int i = 0; i < chunk && before + static_cast<std::size_t>(i) < seen->hashes.size(); ++i) {
        const int frame = run->startFrame + done + i + 1;
        const StateHashes& hashes = seen->hashes[before + static_cast<std::size_t>(i)];
        StepPlayer(run->shape, pads[static_cast<std::size_t>(i)], &run->probeX[probe], &run->probeY[probe]);
        if (hashes.group[kGroupPlayer] != PredictedPlayerHash(run->startPlayer, run->probeX[probe], run->probeY[probe])) {
            NoteDifference(run, frame);
        }
        if (probe > 0) {
            const StateHashes& still = run->still.hashes[static_cast<std::size_t>(frame - run->startFrame - 1)];
            // Only the boss's shots can hit the player: a boss whose own
            // record answers the player's shots (damage taken) still fires
            // the same sequence.
            if (hashes.group[kGroupBossShots] != still.group[kGroupBossShots]) NoteDifference(run, frame);
        }
    }
    run->probeDone[probe] += chunk;
}

// ---- the exact sweep -------------------------------------------------------------

DodgeFrom From(const DodgeRun* run) {
    return DodgeFrom{run->root,  run->oversight,          run->startFrame,        run->goalFrame,
                     run->shape, run->startPlayer.x, run->startPlayer.y, run->request.fire};
}

void StartSearchPhase(DodgeRun* run) {
    SearchStart start;
    static_cast<DodgeFrom&>(start) = From(run);
    const SearchSettings settings;
    start.ahead = SliceTrack(run->still.track, run->startFrame + 1, run->startFrame + settings.lookahead);
    run->search = StartSearch(start, settings);
    run->phase = Phase::kSearch;
}

void StartLookAhead(DodgeRun* run);

void SweepUnit(DodgeRun* run) {
    run->answer.independentUntil = std::min(run->firstDifference - 1, run->goalFrame);
    if (!run->request.path) return StartLookAhead(run);
    const int last = run->answer.independentUntil;
    if (run->request.sweep && last > run->startFrame && run->haveLattice) {
        const ReachSweep sweep =
            SweepReach(run->lattice, run->startPlayer.x, run->startPlayer.y, run->startFrame, run->still.track, last, 0);
        const int sx = run->startPlayer.x;
        const int sy = run->startPlayer.y;
        if (sweep.emptyFrame >= 0) {
            // The longest a path lasts; its next frame is hit whatever the pad.
            run->answer.path = SweepPath(sweep, run->still.track, sweep.emptyFrame - 1, sx, sy, run->request.fire);
            run->answer.path.push_back(StillPad(run));
            run->claim = Claim::kExactProof;
            run->claimFrame = sweep.emptyFrame;
            run->phase = Phase::kCheck;
            return;
        }
        if (last == run->goalFrame) {
            run->widestPath = SweepPath(sweep, run->still.track, run->goalFrame, sx, sy, run->request.fire);
            const Clearance first =
                ClearanceOfPads(run->shape, sx, sy, run->startFrame, run->widestPath, run->still.track);
            run->widest = WidestSearch{first.gap, -1};
            run->phase = Phase::kWiden;
            return;
        }
    }
    StartSearchPhase(run);
}

// One sweep of the halving towards the widest path.
void WidenUnit(DodgeRun* run) {
    const int margin = NextMargin(run->widest);
    if (margin < 0) {
        run->answer.path = run->widestPath;
        run->claim = Claim::kExactPath;
        run->phase = Phase::kCheck;
        return;
    }
    std::vector<std::uint8_t> pads;
    const Clearance found = PathAtMargin(run->lattice, run->startPlayer.x, run->startPlayer.y, run->startFrame,
                                         run->still.track, run->goalFrame, margin, run->request.fire, &pads);
    NoteMargin(&run->widest, margin, found.gap);
    if (found.gap >= 0) run->widestPath = std::move(pads);
}

// ---- the search ---------------------------------------------------------------------

void FinishSearchPhase(DodgeRun* run) {
    const SearchOutcome outcome = FinishSearch(run->search);
    if (!SearchError(run->search).empty()) {
        FailRun(run, SearchFailure(run->search), SearchError(run->search));
        return;
    }
    if (!outcome.found && outcome.firstHit < 0) {
        // Every node either makes a child or notes the hit that ended it, so
        // this is the search's own fault, not an answer.
        FailRun(run, HostFailure{}, "the search ended with neither a path nor a hit");
        return;
    }
    run->answer.nodes = outcome.nodes;
    run->answer.forks = outcome.forks;
    run->answer.path = outcome.path;
    run->claim = outcome.found ? Claim::kSearchFound : Claim::kSearchBest;
    run->claimFrame = outcome.firstHit;
    run->phase = Phase::kCheck;
}

double Elapsed(const DodgeRun* run) { return static_cast<double>(MonotonicNowNs() - run->startedNs) / 1e9; }

void SearchUnit(DodgeRun* run) {
    if (Elapsed(run) >= run->request.budgetSeconds) {
        run->answer.budgetCut = true;
        return FinishSearchPhase(run);
    }
    const SearchState state = StepSearch(run->search);
    if (state == SearchState::kFailed) {
        return FailRun(run, SearchFailure(run->search), SearchError(run->search));
    }
    if (state != SearchState::kRunning) FinishSearchPhase(run);
}

// ---- the check --------------------------------------------------------------------------

// What the answer's path showed when it was played: whether and where it
// is hit, how close the shots came, the room of every frame (over the
// probes' fight when the boss ignores the player, else over the shots this
// path met) and the shots in play.
void TakePath(DodgeRun* run, const FightSeen& seen, int hit, bool exact) {
    DodgeAnswer& answer = run->answer;
    answer.exact = exact;
    answer.dodgeable = hit < 0;
    // A path found needs no proof: "proved" is for no path at all.
    answer.proved = exact && !answer.dodgeable;
    answer.firstUnavoidableFrame = hit;
    const int sx = run->startPlayer.x;
    const int sy = run->startPlayer.y;
    if (!answer.dodgeable) {
        answer.picture = PictureOfHit(run->shape, sx, sy, run->startFrame, seen.track, hit);
        answer.clearance = Clearance{-1, hit};
    } else {
        answer.clearance = ClearanceOfTrack(run->shape, seen.track, run->startFrame + 1, run->goalFrame);
    }
    answer.room = Room{};
    answer.tightest = answer.picture;
    if (run->haveLattice) {
        const FightTrack& shots = exact ? run->still.track : seen.track;
        const int last = std::min(run->goalFrame, std::max(TrackLastFrame(shots), run->startFrame));
        ReachBits room;
        answer.room = RoomOf(run->lattice, sx, sy, run->startFrame, shots, last, answer.clearance.frame, &room);
        if (answer.dodgeable) {
            int frame = answer.clearance.frame;
            if (frame < 0) {
                frame = answer.room.leastFrame;
                room = RoomSetAt(run->lattice, sx, sy, run->startFrame, shots, last, frame);
            }
            answer.tightest = PictureOfClearance(run->shape, run->lattice, room, seen.track, frame, answer.clearance.gap);
        }
    }
    answer.shotsInPlay = seen.track.inPlay;
}

// Plays `pads` on a fork of the root with every frame's values. False (the
// run failed) when the host did.
bool PlayAnswer(DodgeRun* run, const std::vector<std::uint8_t>& pads, FightSeen* seen) {
    FightPlay play;
    HostFailure failure;
    std::string error;
    int forks = 0;
    if (!PlayOnFork(run->root, run->oversight, pads, run->shape, play, seen, &failure, &error, &forks)) {
        FailRun(run, failure, error);
        return false;
    }
    return true;
}

// The first frame where the boss or its shots differ between a run and the
// probes' fight, -1 none.
int DifferenceFromProbes(const DodgeRun* run, const FightSeen& seen) {
    for (std::size_t i = 0; i < seen.hashes.size() && i < run->still.hashes.size(); ++i) {
        const StateHashes& a = seen.hashes[i];
        const StateHashes& b = run->still.hashes[i];
        // Only the boss's shots can hit the player: a boss whose own record
        // answers the player's shots (damage taken) still fires the same.
        if (a.group[kGroupBossShots] != b.group[kGroupBossShots]) {
            return run->startFrame + 1 + static_cast<int>(i);
        }
    }
    return -1;
}

void CheckUnit(DodgeRun* run) {
    const bool exact = run->claim == Claim::kExactPath || run->claim == Claim::kExactProof;
    FightSeen seen;
    if (!PlayAnswer(run, run->answer.path, &seen)) return;
    const int hit = FirstHitFrame(seen, run->startFrame + 1);
    if (exact) {
        // The probes could not try every input: the path's own run must show
        // the same boss and shots, or the boss depends on the player after all.
        const int differs = DifferenceFromProbes(run, seen);
        if (differs >= 0) NoteDifference(run, differs);
        const int expected = run->claim == Claim::kExactProof ? run->claimFrame : -1;
        if (run->firstDifference <= run->startFrame + static_cast<int>(seen.hashes.size()) || hit != expected) {
            // Not the fight the sweep saw: sweep again over the frames that
            // still agree (fewer each time), which ends in the search.
            NoteDifference(run, hit >= 0 ? hit : (expected >= 0 ? expected : run->goalFrame));
            run->phase = Phase::kSweep;
            return;
        }
    } else if (hit != run->claimFrame) {
        FailRun(run, HostFailure{},
                "the boss did not repeat itself: the same input gave another fight on a second run (" +
                    std::string(hit < 0 ? "no hit" : "a hit at frame " + std::to_string(hit)) +
                    "); veldrake-lab check names what differs");
        return;
    }
    TakePath(run, seen, hit, exact);
    if (run->request.horizon >= 0 || run->request.leastHorizon) return StartLookAhead(run);
    run->phase = Phase::kDone;
}

// ---- the planner with a look-ahead ---------------------------------------------------------

void StartLookAhead(DodgeRun* run) {
    LookAheadAnswer& look = run->answer.lookAhead;
    look.asked = true;
    look.least = run->request.leastHorizon;
    look.look.reaction = run->request.reaction;
    // Knowing every frame at every frame: the reaction's frames and the stretch.
    look.most = run->request.frames + run->request.reaction;
    run->answer.independentUntil = std::min(run->firstDifference - 1, run->goalFrame);
    run->lookExact = run->request.sweep && run->haveLattice && run->answer.independentUntil >= run->goalFrame;
    if (look.least) {
        run->least = StartLeastHorizon(look.most);
        run->runHorizon = NextHorizon(run->least);
    } else {
        run->runHorizon = run->request.horizon;
    }
    run->lookRun = LookAheadRun{};
    run->lookClaimed = false;
    run->lookStartedNs = MonotonicNowNs();
    run->phase = Phase::kLookAhead;
}

void FinishLookRun(DodgeRun* run, const LookAheadRun& done) {
    const bool through = done.firstHit < 0;
    LookAheadAnswer& look = run->answer.lookAhead;
    if (look.least) {
        NoteHorizon(&run->least, run->runHorizon, through);
        // The run at the least horizon that got through; while none has, the
        // latest (in the end the whole stretch's).
        if (through || LeastHorizon(run->least) < 0) {
            run->lookRun = done;
            run->lookClaimed = true;
        }
        const int next = NextHorizon(run->least);
        if (next >= 0) {
            run->runHorizon = next;
            return;
        }
        look.look.horizon = LeastHorizon(run->least);
    } else {
        run->lookRun = done;
        run->lookClaimed = true;
        look.look.horizon = run->runHorizon;
    }
    run->phase = Phase::kLookCheck;
}

void LookAheadUnit(DodgeRun* run) {
    const LookAhead look{run->runHorizon, run->request.reaction};
    if (run->lookExact) {
        return FinishLookRun(run, PlanLookAhead(run->lattice, run->startPlayer.x, run->startPlayer.y, run->startFrame,
                                                run->goalFrame, run->still.track, look, run->request.fire));
    }
    if (static_cast<double>(MonotonicNowNs() - run->lookStartedNs) / 1e9 >= run->request.budgetSeconds) {
        // Cut: what the runs so far found stands, said to depend on the budget.
        run->answer.lookAhead.budgetCut = true;
        EndHostLookAhead(run->planner);
        run->planner = nullptr;
        if (run->answer.lookAhead.least) run->answer.lookAhead.look.horizon = LeastHorizon(run->least);
        else run->answer.lookAhead.look.horizon = run->runHorizon;
        if (!run->lookClaimed) {
            // No run ended: the path is standing still, as far as it gets.
            run->lookRun.path.assign(static_cast<std::size_t>(run->goalFrame - run->startFrame), StillPad(run));
        }
        run->phase = Phase::kLookCheck;
        return;
    }
    if (run->planner == nullptr) {
        HostLookAheadStart start;
        static_cast<DodgeFrom&>(start) = From(run);
        start.look = look;
        run->planner = StartHostLookAhead(start);
    }
    const HostLookAheadState state = StepHostLookAhead(run->planner);
    if (state == HostLookAheadState::kFailed) {
        return FailRun(run, HostLookAheadFailure(run->planner), HostLookAheadError(run->planner));
    }
    if (state == HostLookAheadState::kRunning) return;
    const LookAheadRun done = HostLookAheadRunOf(run->planner);
    run->answer.lookAhead.forks += HostLookAheadForks(run->planner);
    EndHostLookAhead(run->planner);
    run->planner = nullptr;
    FinishLookRun(run, done);
}

void LookCheckUnit(DodgeRun* run) {
    FightSeen seen;
    if (!PlayAnswer(run, run->lookRun.path, &seen)) return;
    const int hit = FirstHitFrame(seen, run->startFrame + 1);
    if (!run->lookClaimed) {
        // A stand-in for a run the budget cut: held to nothing but what it does.
        run->lookRun.firstHit = hit;
        if (hit >= 0) run->lookRun.path.resize(static_cast<std::size_t>(hit - run->startFrame));
    }
    LookAheadAnswer& look = run->answer.lookAhead;
    if (run->lookExact) {
        const int differs = DifferenceFromProbes(run, seen);
        if (differs >= 0 || hit != run->lookRun.firstHit) {
            // Not the fight the probes saw: the planner runs again on forks
            // of the host.
            NoteDifference(run, differs >= 0 ? differs : (hit >= 0 ? hit : run->goalFrame));
            look = LookAheadAnswer{};
            StartLookAhead(run);
            return;
        }
    } else if (hit != run->lookRun.firstHit) {
        FailRun(run, HostFailure{},
                "the boss did not repeat itself: the planner's path gave another fight on a second run (" +
                    std::string(hit < 0 ? "no hit" : "a hit at frame " + std::to_string(hit)) +
                    "); veldrake-lab check names what differs");
        return;
    }
    look.through = hit < 0;
    look.firstHit = hit;
    look.exact = run->lookExact;
    look.tries = run->least.tries;
    if (!run->request.path) {
        run->answer.path = run->lookRun.path;
        run->answer.planner = true;
        TakePath(run, seen, hit, run->lookExact);
    }
    run->phase = Phase::kDone;
}

void Unit(DodgeRun* run) {
    switch (run->phase) {
        case Phase::kProbe: return ProbeUnit(run);
        case Phase::kSweep: return SweepUnit(run);
        case Phase::kWiden: return WidenUnit(run);
        case Phase::kSearch: return SearchUnit(run);
        case Phase::kCheck: return CheckUnit(run);
        case Phase::kLookAhead: return LookAheadUnit(run);
        case Phase::kLookCheck: return LookCheckUnit(run);
        default: return;
    }
}

void ReleaseHosts(DodgeRun* run) {
    EndProbes(run);
    EndSearch(run->search);
    run->search = nullptr;
    EndHostLookAhead(run->planner);
    run->planner = nullptr;
}

}  // namespace

DodgeRun* StartDodge(HostSession* session, const DodgeRequest& request, std::string* error) {
    HostProcess* root = ForkSessionHost(session, error);
    if (root == nullptr) return nullptr;
    // The player's record comes from the frame on screen, which must be the
    // one the session's host stands at.
    if (root->frame != HostSessionFrame(session)) {
        EndHost(root);
        *error = "the session's plug-in host does not stand at the frame on screen";
        return nullptr;
    }
    auto* run = new DodgeRun{};
    run->request = request;
    run->request.frames = std::max(request.frames, 1);
    run->oversight = HostSessionOversight(session);
    run->root = root;
    run->startPlayer = *SimulationPlayer(HostSessionSimulation(session));
    const Player& p = run->startPlayer;
    run->shape = PlayerShape{p.width, p.height, p.hitWidth, p.hitHeight};
    run->startFrame = root->frame;
    run->goalFrame = root->frame + run->request.frames;
    run->firstDifference = run->goalFrame + 1;
    run->startedNs = MonotonicNowNs();
    run->haveLattice = MakeReachLattice(run->shape, p.x, p.y, &run->lattice);
    run->answer.startFrame = run->startFrame;
    run->answer.goalFrame = run->goalFrame;
    return run;
}

DodgeStatus StepDodge(DodgeRun* run, int sliceMs) {
    const std::int64_t until = MonotonicNowNs() + static_cast<std::int64_t>(std::max(sliceMs, 0)) * 1'000'000;
    do {
        if (run->cancel && run->phase != Phase::kDone && run->phase != Phase::kFailed) {
            run->phase = Phase::kCancelled;
        }
        if (run->phase == Phase::kDone || run->phase == Phase::kFailed || run->phase == Phase::kCancelled) break;
        Unit(run);
    } while (MonotonicNowNs() < until);
    switch (run->phase) {
        case Phase::kDone: ReleaseHosts(run); return DodgeStatus::kDone;
        case Phase::kFailed: ReleaseHosts(run); return DodgeStatus::kFailed;
        case Phase::kCancelled: ReleaseHosts(run); return DodgeStatus::kCancelled;
        default: return DodgeStatus::kWorking;
    }
}

DodgeProgress DodgeProgressOf(const DodgeRun* run) {
    DodgeProgress progress{};
    progress.goalFrame = run->goalFrame;
    progress.seconds = Elapsed(run);
    switch (run->phase) {
        case Phase::kProbe:
            progress.phase = "probing";
            progress.frame = run->startFrame + run->probeDone[0];
            break;
        case Phase::kSweep: progress.phase = "sweeping"; progress.frame = run->startFrame; break;
        case Phase::kWiden: progress.phase = "widening"; progress.frame = run->goalFrame; break;
        case Phase::kSearch:
            progress.phase = "searching";
            progress.frame = SearchDeepestFrame(run->search);
            progress.nodes = SearchNodes(run->search);
            progress.forks = SearchForks(run->search);
            break;
        case Phase::kCheck:
        case Phase::kLookCheck: progress.phase = "checking"; progress.frame = run->goalFrame; break;
        case Phase::kLookAhead:
            progress.phase = "looking ahead";
            progress.frame = run->planner != nullptr ? HostLookAheadFrame(run->planner) : run->startFrame;
            progress.horizon = run->runHorizon;
            progress.forks = run->answer.lookAhead.forks;
            break;
        default: progress.phase = "done"; progress.frame = run->goalFrame; break;
    }
    return progress;
}

void CancelDodge(DodgeRun* run) { run->cancel = true; }
const DodgeAnswer& DodgeAnswerOf(const DodgeRun* run) { return run->answer; }
const HostFailure& DodgeFailureOf(const DodgeRun* run) { return run->failure; }
const std::string& DodgeErrorOf(const DodgeRun* run) { return run->error; }

void EndDodge(DodgeRun* run) {
    if (run == nullptr) return;
    ReleaseHosts(run);
    EndHost(run->root);
    delete run;
}
