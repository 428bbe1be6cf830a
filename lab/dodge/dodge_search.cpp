#include "lab/dodge/dodge_search.h"

#include <algorithm>

#include "lab/dodge/danger.h"
#include "lab/dodge/fight_play.h"
#include "lab/dodge/reach_sweep.h"

namespace {

// Margins the plans keep from the shots they know of: wide first, so a
// plan leaves room for shots that turn out a little different.
constexpr int kPlanMargins[] = {12000, 6000, 0};

// Forks of forks: each generation of fork() lengthens the kernel's chain
// of anonymous-memory records every later fork walks (a search 300 nodes
// deep forked at 10 ms a fork instead of 1 ms). A node this many
// generations from the root is made afresh instead: a fork of the root
// replays its whole path, which costs a few milliseconds even an hour in.
constexpr int kMaxGenerations = 24;

struct Node {
    int parent;
    int frame;
    std::vector<std::uint8_t> pads;    // this node's frames after its parent's
    int x;
    int y;
    double danger;
    FightTrack ahead;                  // what the frames after it showed
    std::vector<std::uint8_t> onward;  // the pads those frames were played on
    HostProcess* process;
    int generations;  // forks between the root's host and this node's
};

}  // namespace

struct DodgeSearch {
    SearchStart start;
    SearchSettings settings;
    std::vector<Node> nodes;
    std::vector<int> open;
    std::vector<std::uint8_t> found;
    bool haveFound = false;
    std::vector<std::uint8_t> best;  // the path that went longest before a hit, with that frame
    int bestHit = -1;
    int worked = 0;
    int forks = 0;
    int deepest = 0;
    HostFailure failure;
    std::string error;
};

namespace {

std::vector<std::uint8_t> PathTo(const DodgeSearch* s, int index) {
    std::vector<int> chain;
    for (int i = index; i >= 0; i = s->nodes[static_cast<std::size_t>(i)].parent) chain.push_back(i);
    std::vector<std::uint8_t> path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& pads = s->nodes[static_cast<std::size_t>(*it)].pads;
        path.insert(path.end(), pads.begin(), pads.end());
    }
    return path;
}

// A path that was hit at `hitFrame` after `pads`: the longest such is kept.
void NoteHit(DodgeSearch* s, std::vector<std::uint8_t> pads, int hitFrame) {
    if (hitFrame <= s->bestHit) return;
    s->bestHit = hitFrame;
    pads.resize(static_cast<std::size_t>(hitFrame - s->start.startFrame), DodgePad(kDodgeStillMove, s->start.fire));
    s->best = std::move(pads);
}

// Deeper first, then the least danger, then the older node.
bool Before(const Node& a, int ia, const Node& b, int ib) {
    if (a.frame != b.frame) return a.frame > b.frame;
    if (a.danger != b.danger) return a.danger < b.danger;
    return ia < ib;
}

void Close(DodgeSearch* s, int index) {
    Node& node = s->nodes[static_cast<std::size_t>(index)];
    EndHost(node.process);
    node.process = nullptr;
    node.ahead = FightTrack{};
    node.onward.clear();
    node.onward.shrink_to_fit();
}

void AddOpen(DodgeSearch* s, int index) {
    s->open.push_back(index);
    while (static_cast<int>(s->open.size()) > s->settings.maxOpen) {
        auto worst = s->open.begin();
        for (auto it = s->open.begin(); it != s->open.end(); ++it) {
            if (Before(s->nodes[static_cast<std::size_t>(*worst)], *worst, s->nodes[static_cast<std::size_t>(*it)], *it)) {
                worst = it;
            }
        }
        Close(s, *worst);
        s->open.erase(worst);
    }
}

double PathDanger(const PlayerShape& shape, const FightTrack& track) {
    double danger = 0;
    for (int frame = track.firstFrame; frame <= TrackLastFrame(track); ++frame) {
        const auto i = static_cast<std::size_t>(frame - track.firstFrame);
        const FrameShots shots = TrackShotsAt(track, frame);
        danger += FrameDanger(PlayerHitBox(shape, track.playerX[i], track.playerY[i]), shots.boxes, shots.count);
    }
    return danger;
}

// Plans for a node: paths the exact sweep finds through what its track
// showed, each with the first `segment` pads different from the others and
// from those already tried.
std::vector<std::vector<std::uint8_t>> Plans(const DodgeSearch* s, const Node& node, int segment,
                                             const std::vector<std::vector<std::uint8_t>>& tried) {
    std::vector<std::vector<std::uint8_t>> plans;
    const std::uint8_t still = DodgePad(kDodgeStillMove, s->start.fire);
    auto add = [&](std::vector<std::uint8_t> plan) {
        if (static_cast<int>(plan.size()) < segment) plan.resize(static_cast<std::size_t>(segment), still);
        auto sameStart = [&](const std::vector<std::uint8_t>& other) {
            return std::equal(plan.begin(), plan.begin() + segment, other.begin());
        };
        if (std::any_of(plans.begin(), plans.end(), sameStart) || std::any_of(tried.begin(), tried.end(), sameStart)) {
            return;
        }
        plans.push_back(std::move(plan));
    };
    ReachLattice lattice;
    const int last = std::min({TrackLastFrame(node.ahead), s->start.goalFrame, node.frame + s->settings.lookahead});
    if (!TrackHas(node.ahead, node.frame + 1) || !MakeReachLattice(s->start.shape, node.x, node.y, &lattice)) {
        add({});
        return plans;
    }
    for (int margin : kPlanMargins) {
        const ReachSweep sweep = SweepReach(lattice, node.x, node.y, node.frame, node.ahead, last, margin);
        const int alive = SweepAliveUntil(sweep);
        // A margin that leaves no way through the first segment is too wide;
        // without one, the plan that lasts longest is still worth a try.
        if (alive < node.frame + segment && margin > 0) continue;
        add(SweepPath(sweep, node.ahead, alive, node.x, node.y, s->start.fire));
    }
    return plans;
}

bool Fail(DodgeSearch* s, const HostFailure& failure, const std::string& error) {
    s->failure = failure;
    s->error = error;
    return false;
}

// Plays one plan from the node. Returns false when a host failed; *survived
// says whether the plan made a child (or reached the goal).
bool TryPlan(DodgeSearch* s, int index, const std::vector<std::uint8_t>& plan, int segment, bool* survived) {
    *survived = false;
    const int frame = s->nodes[static_cast<std::size_t>(index)].frame;
    const PlayerShape& shape = s->start.shape;
    HostFailure failure;
    std::string error;
    HostProcess* trial = ForkToPlay(s->nodes[static_cast<std::size_t>(index)].process, s->start.oversight, &failure, &error);
    if (trial == nullptr) return Fail(s, failure, error);
    ++s->forks;

    FightSeen seen;
    FightPlay play;
    play.stopOnHit = true;
    if (!PlayPads(trial, s->start.oversight, plan.data(), segment, shape, play, &seen, &failure, &error)) {
        EndHost(trial);
        return Fail(s, failure, error);
    }
    const std::vector<std::uint8_t> segmentPads(plan.begin(), plan.begin() + segment);
    const int hit = FirstHitFrame(seen, frame + 1);
    if (hit >= 0) {
        std::vector<std::uint8_t> path = PathTo(s, index);
        path.insert(path.end(), segmentPads.begin(), segmentPads.end());
        NoteHit(s, std::move(path), hit);
        // The frames as this plan played them are the newer truth.
        OverlayTrack(&s->nodes[static_cast<std::size_t>(index)].ahead, seen.track);
        EndHost(trial);
        return true;
    }
    *survived = true;
    if (frame + segment >= s->start.goalFrame) {
        s->found = PathTo(s, index);
        s->found.insert(s->found.end(), segmentPads.begin(), segmentPads.end());
        s->haveFound = true;
        EndHost(trial);
        return true;
    }

    // The child stands here; the trial plays on to show it what comes next.
    const int generations = s->nodes[static_cast<std::size_t>(index)].generations + 2;
    HostProcess* child = nullptr;
    if (generations <= kMaxGenerations) {
        child = ForkToPlay(trial, s->start.oversight, &failure, &error);
    } else {
        std::vector<std::uint8_t> path = PathTo(s, index);
        path.insert(path.end(), segmentPads.begin(), segmentPads.end());
        child = ReplayedFork(s->start.root, s->start.oversight, path, &failure, &error);
    }
    if (child == nullptr) {
        EndHost(trial);
        return Fail(s, failure, error);
    }
    ++s->forks;
    const int childFrame = frame + segment;
    const int onwardFrames = std::min(s->settings.lookahead, s->start.goalFrame - childFrame);
    std::vector<std::uint8_t> onward(plan.begin() + segment, plan.end());
    onward.resize(static_cast<std::size_t>(onwardFrames), DodgePad(kDodgeStillMove, s->start.fire));
    FightSeen next;
    play.stopOnHit = false;
    const bool played =
        PlayPads(trial, s->start.oversight, onward.data(), onwardFrames, shape, play, &next, &failure, &error);
    EndHost(trial);
    if (!played) {
        EndHost(child);
        return Fail(s, failure, error);
    }
    const int onwardHit = FirstHitFrame(next, childFrame + 1);
    if (onwardHit >= 0) {
        std::vector<std::uint8_t> path = PathTo(s, index);
        path.insert(path.end(), segmentPads.begin(), segmentPads.end());
        path.insert(path.end(), onward.begin(), onward.end());
        NoteHit(s, std::move(path), onwardHit);
    }

    Node node{};
    node.parent = index;
    node.frame = childFrame;
    node.pads = segmentPads;
    node.x = seen.track.playerX.back();
    node.y = seen.track.playerY.back();
    node.danger = PathDanger(shape, seen.track) + PathDanger(shape, next.track);
    node.ahead = std::move(next.track);
    node.onward = std::move(onward);
    node.process = child;
    node.generations = generations <= kMaxGenerations ? generations : 1;
    s->nodes.push_back(std::move(node));
    s->deepest = std::max(s->deepest, childFrame);
    AddOpen(s, static_cast<int>(s->nodes.size()) - 1);
    return true;
}

}  // namespace

DodgeSearch* StartSearch(const SearchStart& start, const SearchSettings& settings) {
    auto* s = new DodgeSearch{};
    s->start = start;
    s->settings = settings;
    s->deepest = start.startFrame;
    Node root{};
    root.parent = -1;
    root.frame = start.startFrame;
    root.x = start.startX;
    root.y = start.startY;
    root.ahead = start.ahead;
    root.process = nullptr;  // the caller's: copied, never ended here
    s->nodes.push_back(std::move(root));
    s->open.push_back(0);
    return s;
}

void EndSearch(DodgeSearch* s) {
    if (s == nullptr) return;
    for (int index : s->open) {
        if (index != 0) Close(s, index);
    }
    delete s;
}

SearchState StepSearch(DodgeSearch* s) {
    if (s->haveFound) return SearchState::kFound;
    if (!s->error.empty()) return SearchState::kFailed;
    if (s->open.empty()) return SearchState::kExhausted;
    auto pick = s->open.begin();
    for (auto it = s->open.begin(); it != s->open.end(); ++it) {
        if (Before(s->nodes[static_cast<std::size_t>(*it)], *it, s->nodes[static_cast<std::size_t>(*pick)], *pick)) {
            pick = it;
        }
    }
    const int index = *pick;
    s->open.erase(pick);
    ++s->worked;
    Node& node = s->nodes[static_cast<std::size_t>(index)];
    if (index == 0) node.process = s->start.root;
    const int segment = std::min(s->settings.segment, s->start.goalFrame - node.frame);

    std::vector<std::vector<std::uint8_t>> tried;
    for (int round = 0; round <= s->settings.replans; ++round) {
        const std::vector<std::vector<std::uint8_t>> plans = Plans(s, s->nodes[static_cast<std::size_t>(index)], segment, tried);
        if (plans.empty()) break;
        bool anySurvived = false;
        for (const auto& plan : plans) {
            tried.push_back(plan);
            bool survived = false;
            if (!TryPlan(s, index, plan, segment, &survived)) break;
            anySurvived = anySurvived || survived;
            if (s->haveFound) break;
        }
        if (anySurvived || s->haveFound || !s->error.empty()) break;
    }
    if (index == 0) {
        s->nodes[0].process = nullptr;
    } else {
        Close(s, index);
    }
    if (!s->error.empty()) return SearchState::kFailed;
    if (s->haveFound) return SearchState::kFound;
    return s->open.empty() ? SearchState::kExhausted : SearchState::kRunning;
}

SearchOutcome FinishSearch(DodgeSearch* s) {
    SearchOutcome outcome;
    outcome.nodes = s->worked;
    if (s->haveFound) {
        outcome.found = true;
        outcome.path = s->found;
        outcome.forks = s->forks;
        return outcome;
    }
    // The best waiting node plays on to its first hit: the search was cut
    // short, and that node's path may go further than any that died.
    if (!s->open.empty() && s->error.empty()) {
        auto pick = s->open.begin();
        for (auto it = s->open.begin(); it != s->open.end(); ++it) {
            if (Before(s->nodes[static_cast<std::size_t>(*it)], *it, s->nodes[static_cast<std::size_t>(*pick)], *pick)) {
                pick = it;
            }
        }
        const int index = *pick;
        const Node& node = s->nodes[static_cast<std::size_t>(index)];
        HostProcess* process = index == 0 ? s->start.root : node.process;
        std::vector<std::uint8_t> pads = node.onward;
        pads.resize(static_cast<std::size_t>(s->start.goalFrame - node.frame), DodgePad(kDodgeStillMove, s->start.fire));
        FightSeen seen;
        FightPlay play;
        play.values = false;
        play.stopOnHit = true;
        HostFailure failure;
        std::string error;
        if (PlayOnFork(process, s->start.oversight, pads, s->start.shape, play, &seen, &failure, &error, &s->forks)) {
            std::vector<std::uint8_t> path = PathTo(s, index);
            const int hit = FirstHitFrame(seen, node.frame + 1);
            path.insert(path.end(), pads.begin(), pads.end());
            if (hit < 0) {
                outcome.found = true;
                outcome.path = std::move(path);
                outcome.forks = s->forks;
                return outcome;
            }
            NoteHit(s, std::move(path), hit);
        }
    }
    outcome.path = s->best;
    outcome.firstHit = s->bestHit;
    outcome.forks = s->forks;
    return outcome;
}

int SearchDeepestFrame(const DodgeSearch* s) { return s->deepest; }
int SearchNodes(const DodgeSearch* s) { return s->worked; }
int SearchForks(const DodgeSearch* s) { return s->forks; }
const HostFailure& SearchFailure(const DodgeSearch* s) { return s->failure; }
const std::string& SearchError(const DodgeSearch* s) { return s->error; }
