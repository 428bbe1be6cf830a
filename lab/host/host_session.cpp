#include "lab/host/host_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "kit/kit.h"
#include "lab/host/boss_file_copy.h"
#include "lab/host/fight_process.h"
#include "lab/host/fight_run.h"
#include "lab/host/heatmap_wire.h"
#include "lab/host/host_shared.h"
#include "lab/host/scene_mirror.h"
#include "sim/simulation.h"

namespace {

// A fork and the first steps of a copy cost about as much as this many
// frames of a light boss: a runner closer than that is run on instead.
constexpr int kForkCostFrames = 300;

struct Snapshot {
    FightProcess* process;
    int frame;
};

// One load of the boss: its bytes, its runner and the snapshots of it.
struct Lineage {
    BossFileCopy copy;
    FightProcess* runner = nullptr;
    std::vector<Snapshot> snapshots;  // by frame
    std::string bossImagePath;
    std::string bossShotImagePath;
    std::string slotProblem;
    std::string bossImageFailure;
    std::string bossShotImageFailure;
    bool bossImageLoaded = false;
    bool bossShotImageLoaded = false;
    std::uint64_t loadBias = 0;
};

enum class StepKind {
    kSpawn,          // start a host on pendingCopy; wait for its kHello
    kSnapshotZero,   // the runner (at frame 0) makes the snapshot of frame 0
    kEnsureRunner,   // a runner at `frame` or before it, forked from a snapshot if need be
    kForkTemp,       // a copy of the snapshot of frame 0 for a replay
    kRun,            // run the runner (or the replay's copy) up to `frame`
};

struct Step {
    StepKind kind;
    int frame;
};

enum class OpKind { kNone, kAdvance, kSeek, kRestart, kReload, kReplay };

struct Operation {
    OpKind kind = OpKind::kNone;
    std::vector<Step> steps;
    std::size_t next = 0;
    bool sent = false;             // the current step's request is out
    FightProcess* talking = nullptr;  // whom the current step waits for
    Snapshot* forkingFrom = nullptr;
    HostAdvance advance;
    int target = 0;
    int progressFrame = 0;
    bool cancelled = false;
    // A reload: the new load until it has proved itself.
    Lineage fresh;
    bool freshStarted = false;
    FightProcess* replay = nullptr;
    std::chrono::steady_clock::time_point started;
};

}  // namespace

struct HostSession {
    std::string bossPath;
    HostSessionOptions options;
    SharedMapping scene{-1, nullptr, 0};
    Lineage lineage;

    // The records of the frame on screen, copied out of the scene.
    SceneMirror mirror;

    int frame = 0;
    std::vector<std::uint8_t> input;  // of the frames from inputBase on
    int inputBase = 0;                // frames whose input was let go
    std::vector<SessionFrameHits> hits;
    SessionFrameStats last{};
    int longestFarOutside = 0;
    int longestFarOutsideShot = -1;

    // Checkpoint hashes of this load, for the input as it is.
    std::vector<StateHashes> storeHashes;  // frame = (index + 1) * interval
    std::vector<char> storeKnown;
    int endFrame = -1;
    StateHashes endHashes{};

    HostFailure failure;
    int crashFrame = -1;
    std::string error;
    int loadFailedAt = 0;  // the last load that failed: 1 the library, 2 the boss
    HostStop lastStop = HostStop::kNone;
    int lastStopCondition = -1;
    int reloadFrames = 0;
    double reloadMs = 0;

    Operation op;
};

namespace {

// The input's length in frames, the frames let go included.
int InputLength(const HostSession* s) { return s->inputBase + static_cast<int>(s->input.size()); }

// Runs from frame 0 need the whole input.
bool RefuseWithoutWholeInput(HostSession* s) {
    if (s->inputBase == 0) return false;
    s->error = "the input before frame " + std::to_string(s->inputBase) + " is no longer kept";
    return true;
}

FightWatch Watch(const HostSession* s) {
    FightWatch watch;
    watch.hangSeconds = s->options.hangSeconds;
    // A new load in progress is watched with its own bytes.
    watch.boss = s->op.freshStarted ? &s->op.fresh.copy : &s->lineage.copy;
    return watch;
}

void EndLineage(Lineage* lineage) {
    EndFight(lineage->runner);
    lineage->runner = nullptr;
    for (Snapshot& snapshot : lineage->snapshots) EndFight(snapshot.process);
    lineage->snapshots.clear();
    ReleaseBossFileCopy(&lineage->copy);
}

// ---- the mirror of the frame on screen ---------------------------------------

void CopySceneRecords(HostSession* s) { MirrorScene(&s->mirror, *SceneOf(s->scene)); }

// ---- the checkpoint store -------------------------------------------------------

void StoreCheckpoint(HostSession* s, const HostCheckpointHashes& c) {
    StateHashes hashes;
    for (int g = 0; g < kStateGroupCount; ++g) hashes.group[g] = c.group[g];
    const int interval = s->options.checkpointInterval;
    if (interval > 0 && c.frame > 0 && c.frame % interval == 0) {
        const auto index = static_cast<std::size_t>(c.frame / interval - 1);
        if (s->storeHashes.size() <= index) {
            s->storeHashes.resize(index + 1);
            s->storeKnown.resize(index + 1, 0);
        }
        s->storeHashes[index] = hashes;
        s->storeKnown[index] = 1;
    }
    if (c.frame == InputLength(s)) {
        s->endFrame = c.frame;
        s->endHashes = hashes;
    }
}

// The input changed from `frame` on: what was known of later frames is not.
void ForgetFrom(HostSession* s, int frame) {
    const int interval = s->options.checkpointInterval;
    if (interval > 0) {
        const auto keep = static_cast<std::size_t>(frame / interval);
        if (s->storeHashes.size() > keep) {
            s->storeHashes.resize(keep);
            s->storeKnown.resize(keep);
        }
    }
    if (s->endFrame > frame) s->endFrame = -1;
    if (s->hits.size() > static_cast<std::size_t>(frame)) s->hits.resize(static_cast<std::size_t>(frame));
    auto& snapshots = s->lineage.snapshots;
    for (auto it = snapshots.begin(); it != snapshots.end();) {
        if (it->frame > frame) {
            EndFight(it->process);
            it = snapshots.erase(it);
        } else {
            ++it;
        }
    }
}

void ForgetAll(HostSession* s) {
    s->storeHashes.clear();
    s->storeKnown.clear();
    s->endFrame = -1;
}

// ---- snapshots ----------------------------------------------------------------

int AllowedGap(const HostSession* s, int frame, int focus) {
    const int distance = frame > focus ? frame - focus : focus - frame;
    return std::max(s->options.snapshotSpacing, distance / 8);
}

// Keeps snapshots dense near the frame worked on and sparse far from it:
// one whose neighbours lie within the gap allowed at its distance goes, and
// so does the most crowded one while there are too many. Frame 0 stays.
void ThinSnapshots(HostSession* s, int focus) {
    auto& snapshots = s->lineage.snapshots;
    auto crowding = [&](std::size_t i) {
        const int span = snapshots[i + 1].frame - snapshots[i - 1].frame;
        return static_cast<double>(span) / AllowedGap(s, snapshots[i].frame, focus);
    };
    for (;;) {
        std::size_t victim = 0;
        double lowest = 0;
        for (std::size_t i = 1; i + 1 < snapshots.size(); ++i) {
            const double c = crowding(i);
            if (victim == 0 || c < lowest) {
                victim = i;
                lowest = c;
            }
        }
        const bool tooMany = static_cast<int>(snapshots.size()) > std::max(s->options.maxSnapshots, 2);
        if (victim == 0 || (lowest > 1.0 && !tooMany)) return;
        EndFight(snapshots[victim].process);
        snapshots.erase(snapshots.begin() + static_cast<long>(victim));
    }
}

void AddSnapshot(HostSession* s, FightProcess* process, int frame, int focus) {
    auto& snapshots = s->lineage.snapshots;
    auto at = std::lower_bound(snapshots.begin(), snapshots.end(), frame,
                               [](const Snapshot& a, int f) { return a.frame < f; });
    if (at != snapshots.end() && at->frame == frame) {
        EndFight(process);  // one of that frame is enough
        return;
    }
    snapshots.insert(at, Snapshot{process, frame});
    ThinSnapshots(s, focus);
}

// Frames between `from` and `to` where a run should leave a snapshot: where
// the gap from the one before would be wider than allowed near `focus`.
std::vector<std::int32_t> WantedSnapshots(const HostSession* s, int from, int to, int focus) {
    std::vector<std::int32_t> wanted;
    const int spacing = s->options.snapshotSpacing;
    if (spacing <= 0) return wanted;
    const auto& snapshots = s->lineage.snapshots;
    int previous = -1;
    for (const Snapshot& snapshot : snapshots) {
        if (snapshot.frame <= from) previous = snapshot.frame;
    }
    std::size_t nextExisting = 0;
    for (int m = (from / spacing + 1) * spacing; m <= to; m += spacing) {
        while (nextExisting < snapshots.size() && snapshots[nextExisting].frame <= m) {
            previous = std::max(previous, snapshots[nextExisting].frame);
            ++nextExisting;
        }
        if (previous >= 0 && m - previous < AllowedGap(s, m, focus)) continue;
        wanted.push_back(m);
        previous = m;
    }
    return wanted;
}

Snapshot* BestSnapshot(HostSession* s, int frame) {
    Snapshot* best = nullptr;
    for (Snapshot& snapshot : s->lineage.snapshots) {
        if (snapshot.frame <= frame) best = &snapshot;
    }
    return best;
}

void DropSnapshot(HostSession* s, Snapshot* snapshot) {
    auto& snapshots = s->lineage.snapshots;
    const auto index = snapshot - snapshots.data();
    EndFight(snapshot->process);
    snapshots.erase(snapshots.begin() + index);
}

// ---- operations -------------------------------------------------------------------

void Fail(HostSession* s, const HostFailure& failure) {
    s->failure = failure;
    s->crashFrame = failure.loading ? -1 : failure.frame;
}

void FinishOp(HostSession* s) {
    if (s->op.replay != nullptr) EndFight(s->op.replay);
    if (s->op.freshStarted) EndLineage(&s->op.fresh);
    s->op = Operation{};
}

bool Begin(HostSession* s, OpKind kind, std::vector<Step> steps) {
    if (s->op.kind != OpKind::kNone) return false;
    s->error.clear();
    s->op.kind = kind;
    s->op.steps = std::move(steps);
    s->op.started = std::chrono::steady_clock::now();
    return true;
}

bool SendRun(HostSession* s, FightProcess* process, int target) {
    const HostAdvance& advance = s->op.advance;
    HostRunRequest request{};
    request.fromFrame = process->frame;
    request.count = std::max(target - process->frame, 0);
    request.flags = 0;
    const bool onRunner = process == s->lineage.runner;
    if (advance.draw && onRunner) request.flags |= kRunDraw;
    if (advance.values) request.flags |= kRunValues;
    if (advance.drawEvery) request.flags |= kRunDrawEvery;
    if (advance.heatmap) request.flags |= kRunHeatmap;
    if (s->options.trails) request.flags |= kRunTrails;
    if (s->options.lostShots) request.flags |= kRunLostShots;
    if (process->frame < s->inputBase) return false;
    if (advance.checkpointAtEnd || target == InputLength(s)) {
        request.flags |= kRunCheckpointAtEnd;
    }
    request.flags |= advance.stopFlags;
    request.stopShots = advance.stopShots;
    request.stopExportUs = advance.stopExportUs;
    request.checkpointInterval = s->options.checkpointInterval;
    request.expectedCount = static_cast<std::int32_t>(advance.expected.size());
    request.watchCount = static_cast<std::int32_t>(advance.watches.size());
    request.conditionCount = static_cast<std::int32_t>(advance.conditions.size());
    const std::vector<std::int32_t> wanted =
        onRunner ? WantedSnapshots(s, process->frame, target, target) : std::vector<std::int32_t>{};
    request.snapshotCount = static_cast<std::int32_t>(wanted.size());
    const HostPayloadPart parts[] = {
        {&request, sizeof request},
        {s->input.data() + (process->frame - s->inputBase), static_cast<std::size_t>(request.count)},
        {advance.expected.data(), advance.expected.size() * sizeof(HostCheckpointHashes)},
        {wanted.data(), wanted.size() * sizeof(std::int32_t)},
        {advance.watches.data(), advance.watches.size() * sizeof(WatchSlot)},
        {advance.conditions.data(), advance.conditions.size() * sizeof(HostWatchCondition)},
    };
    s->op.talking = process;
    s->op.progressFrame = process->frame;
    // A cancel asked for before this run began stops it at once (it still
    // draws where it stands); an old one must not stop it.
    ControlOf(process->control)->cancel.store(s->op.cancelled ? 1 : 0);
    return SendToFight(process, HostMessage::kRun, parts, 6);
}

}  // namespace

SessionFrameStats SessionStatsFromWire(const HostFrameStats& w) {
    SessionFrameStats stats{};
    stats.updateUs = w.updateUs;
    stats.updateShotUs = w.updateShotUs;
    stats.bossShots = w.bossShots;
    stats.playerShots = w.playerShots;
    stats.hitsOnBoss = w.hitsOnBoss;
    stats.hitsOnPlayer = w.hitsOnPlayer;
    stats.exportAllocations = w.allocations;
    stats.nullShots = w.nullShotCount > 0;
    stats.nullShotCount = w.nullShotCount;
    return stats;
}

namespace {

void TakeRunDone(HostSession* s, FightProcess* process, const char* payload, std::uint32_t size) {
    HostRunDone done;
    std::memcpy(&done, payload, sizeof done);
    const auto* frames = reinterpret_cast<const HostFrameStats*>(payload + sizeof done);
    const int count = std::min<int>(done.framesRun, static_cast<int>((size - sizeof done) / sizeof(HostFrameStats)));
    const int first = done.frame - count;
    const bool onRunner = process == s->lineage.runner;
    for (int i = 0; i < count; ++i) {
        HostFrameStats wire;
        std::memcpy(&wire, frames + i, sizeof wire);
        const SessionFrameStats stats = SessionStatsFromWire(wire);
        if (onRunner && s->options.keepHits) {
            const auto index = static_cast<std::size_t>(first + i);
            if (s->hits.size() < index) s->hits.resize(index);
            const SessionFrameHits hits{static_cast<std::uint16_t>(std::min(stats.hitsOnBoss, 0xFFFF)),
                                        static_cast<std::uint16_t>(std::min(stats.hitsOnPlayer, 0xFFFF))};
            if (s->hits.size() == index) {
                s->hits.push_back(hits);
            } else {
                s->hits[index] = hits;
            }
            s->last = stats;
        }
        if (s->op.advance.listener.frame != nullptr) {
            s->op.advance.listener.frame(s->op.advance.listener.context, first + i, stats);
        }
    }
    const std::size_t statsBytes = static_cast<std::size_t>(count) * sizeof(HostFrameStats);
    const auto watchCount = static_cast<std::size_t>(std::max(done.watchCount, 0));
    if (watchCount > 0 && s->op.advance.listener.watches != nullptr &&
        size >= sizeof done + statsBytes + static_cast<std::size_t>(count) * watchCount * sizeof(double)) {
        std::vector<double> values(watchCount);
        for (int i = 0; i < count; ++i) {
            std::memcpy(values.data(), payload + sizeof done + statsBytes + static_cast<std::size_t>(i) * watchCount * sizeof(double),
                        watchCount * sizeof(double));
            s->op.advance.listener.watches(s->op.advance.listener.context, first + i, values.data(),
                                           static_cast<int>(watchCount));
        }
    }
    process->frame = done.frame;
    s->lastStop = done.stop;
    s->lastStopCondition = done.stopCondition;
    if (onRunner) {
        s->longestFarOutside = done.longestFarOutside;
        s->longestFarOutsideShot = done.longestFarOutsideShot;
        s->frame = done.frame;
        if (done.drawn) CopySceneRecords(s);
    }
}

void TakeCheckpoint(HostSession* s, FightProcess* process, const char* payload, std::uint32_t size) {
    HostCheckpoint checkpoint;
    std::memcpy(&checkpoint, payload, sizeof checkpoint);
    const bool sameLoad = process == s->lineage.runner || process == s->op.replay;
    if (sameLoad) StoreCheckpoint(s, checkpoint.hashes);
    if (s->op.advance.listener.checkpoint != nullptr) {
        const std::size_t valueBytes = size - sizeof checkpoint;
        if (static_cast<std::size_t>(checkpoint.valueCount) * sizeof(std::int32_t) > valueBytes) {
            checkpoint.valueCount = 0;
        }
        std::vector<std::int32_t> values(static_cast<std::size_t>(checkpoint.valueCount));
        if (!values.empty()) std::memcpy(values.data(), payload + sizeof checkpoint, values.size() * sizeof(std::int32_t));
        s->op.advance.listener.checkpoint(s->op.advance.listener.context, checkpoint, values.data());
    }
}

FightProcess* TakeFork(FightProcess* from, const char* payload) {
    HostForked forked;
    std::memcpy(&forked, payload, sizeof forked);
    if (forked.pid <= 0) return nullptr;
    const int channel = TakeHostFd(&from->inbox);
    const int control = TakeHostFd(&from->inbox);
    return AdoptFight(forked, channel, control);
}

// The current step's request goes out. Returns false when the step could
// not be started (the operation then fails with s->error).
bool StartStep(HostSession* s) {
    Operation& op = s->op;
    Step& step = op.steps[op.next];
    switch (step.kind) {
        case StepKind::kSpawn: {
            FightStart start{&op.fresh.copy, s->scene.fd, s->options.wallClock, s->options.directHost};
            op.fresh.runner = StartFight(start, &s->error);
            if (op.fresh.runner == nullptr) return false;
            op.talking = op.fresh.runner;
            return true;
        }
        case StepKind::kSnapshotZero:
            op.talking = s->lineage.runner;
            return s->lineage.runner != nullptr && SendToFight(s->lineage.runner, HostMessage::kFork, nullptr, 0);
        case StepKind::kEnsureRunner: {
            FightProcess* runner = s->lineage.runner;
            Snapshot* best = BestSnapshot(s, step.frame);
            const bool runnerUsable = runner != nullptr && !runner->ended && runner->frame <= step.frame;
            if (runnerUsable &&
                (best == nullptr || step.frame - runner->frame <= step.frame - best->frame + kForkCostFrames)) {
                op.talking = nullptr;  // nothing to wait for
                return true;
            }
            if (best == nullptr) {
                s->error = "no copy of the fight at or before frame " + std::to_string(step.frame) + " is left";
                return false;
            }
            op.forkingFrom = best;
            op.talking = best->process;
            return SendToFight(best->process, HostMessage::kFork, nullptr, 0);
        }
        case StepKind::kForkTemp: {
            Snapshot* zero = BestSnapshot(s, 0);
            if (zero == nullptr) {
                s->error = "no copy of frame 0 is left to replay from";
                return false;
            }
            op.forkingFrom = zero;
            op.talking = zero->process;
            return SendToFight(zero->process, HostMessage::kFork, nullptr, 0);
        }
        case StepKind::kRun: {
            FightProcess* process = op.kind == OpKind::kReplay ? op.replay : s->lineage.runner;
            if (process == nullptr) {
                s->error = "no plug-in host to run";
                return false;
            }
            return SendRun(s, process, step.frame);
        }
    }
    return false;
}

enum class StepResult { kWaiting, kDone, kFailed };

// A message for the current step.
StepResult TakeMessage(HostSession* s, FightProcess* from, const HostMessageHeader& header, const char* payload) {
    Operation& op = s->op;
    const Step& step = op.steps[op.next];
    switch (header.type) {
        case HostMessage::kHello: {
            if (step.kind != StepKind::kSpawn || header.size < sizeof(HostHello)) return StepResult::kFailed;
            HostHello hello;
            std::memcpy(&hello, payload, sizeof hello);
            std::vector<std::string> texts;
            for (const char* p = payload + sizeof hello; p < payload + header.size; p += std::strlen(p) + 1) {
                texts.emplace_back(p);
            }
            texts.resize(6);
            if (!hello.loaded) {
                s->error = texts[0];
                s->loadFailedAt = hello.failedAt;
                return StepResult::kFailed;
            }
            Lineage& fresh = op.fresh;
            fresh.loadBias = hello.loadBias;
            fresh.bossImageLoaded = hello.bossImageLoaded != 0;
            fresh.bossShotImageLoaded = hello.bossShotImageLoaded != 0;
            fresh.bossImagePath = texts[1];
            fresh.bossShotImagePath = texts[2];
            fresh.slotProblem = texts[3];
            fresh.bossImageFailure = texts[4];
            fresh.bossShotImageFailure = texts[5];
            // The new load takes over: the old one and all it knew go.
            EndLineage(&s->lineage);
            s->lineage = fresh;
            op.fresh = Lineage{};
            op.freshStarted = false;
            ForgetAll(s);
            s->hits.clear();
            s->longestFarOutside = 0;
            s->longestFarOutsideShot = -1;
            return StepResult::kDone;
        }
        case HostMessage::kForked: {
            FightProcess* copy = TakeFork(from, payload);
            if (step.kind == StepKind::kSnapshotZero) {
                if (copy == nullptr) {
                    s->error = "the plug-in host could not copy itself";
                    return StepResult::kFailed;
                }
                AddSnapshot(s, copy, 0, 0);
                return StepResult::kDone;
            }
            if (copy == nullptr) {
                s->error = "the plug-in host could not copy itself";
                return StepResult::kFailed;
            }
            if (step.kind == StepKind::kForkTemp) {
                op.replay = copy;
            } else {
                EndFight(s->lineage.runner);
                s->lineage.runner = copy;
            }
            return StepResult::kDone;
        }
        case HostMessage::kSnapshot: {
            if (FightProcess* copy = TakeFork(from, payload)) AddSnapshot(s, copy, copy->frame, op.target);
            return StepResult::kWaiting;
        }
        case HostMessage::kProgress: {
            HostProgress progress;
            std::memcpy(&progress, payload, sizeof progress);
            op.progressFrame = progress.frame;
            return StepResult::kWaiting;
        }
        case HostMessage::kCheckpoint:
            TakeCheckpoint(s, from, payload, header.size);
            return StepResult::kWaiting;
        case HostMessage::kRunDone: {
            TakeRunDone(s, from, payload, header.size);
            const HostStop stop = s->lastStop;
            if (op.advance.throughStops && stop != HostStop::kNone && stop != HostStop::kCancelled &&
                from->frame < step.frame) {
                if (op.advance.listener.stopped != nullptr) {
                    op.advance.listener.stopped(op.advance.listener.context, from->frame, stop, s->lastStopCondition);
                }
                op.sent = false;  // the same step again, from where it stopped
                return StepResult::kWaiting;
            }
            if (op.advance.throughStops && stop != HostStop::kNone && stop != HostStop::kCancelled &&
                op.advance.listener.stopped != nullptr) {
                op.advance.listener.stopped(op.advance.listener.context, from->frame, stop, s->lastStopCondition);
            }
            return StepResult::kDone;
        }
        default: return StepResult::kWaiting;
    }
}

// The process the step waited for ended on its own.
StepResult TakeEnd(HostSession* s, FightProcess* process) {
    Operation& op = s->op;
    const Step& step = op.steps[op.next];
    if (op.forkingFrom != nullptr && process == op.forkingFrom->process) {
        // A snapshot that is gone is only one fewer: try the next best.
        DropSnapshot(s, op.forkingFrom);
        op.forkingFrom = nullptr;
        op.sent = false;
        return StepResult::kWaiting;
    }
    Fail(s, process->failure);
    if (step.kind == StepKind::kSpawn) {
        // The new build failed while loading: the running one stays.
        return StepResult::kFailed;
    }
    if (process == s->lineage.runner) {
        EndFight(s->lineage.runner);
        s->lineage.runner = nullptr;
    }
    return StepResult::kFailed;
}

HostPoll Finish(HostSession* s, bool failed) {
    if (s->op.kind == OpKind::kReload && !failed) {
        s->reloadFrames = s->op.target;
        s->reloadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s->op.started).count();
    }
    FinishOp(s);
    return failed ? HostPoll::kFailed : HostPoll::kDone;
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------

HostSession* OpenHostSession(const std::string& bossPath, const HostSessionOptions& options,
                             HostOpenFailure* how, std::string* error, HostFailure* failure) {
    *how = HostOpenFailure::kNone;
    error->clear();
    auto* s = new HostSession{};
    s->bossPath = bossPath;
    s->options = options;
    s->input.reserve(60u * 60u * 59u);
    s->hits.reserve(60u * 60u * 59u);
    Operation& op = s->op;
    if (!MakeBossFileCopy(bossPath, &op.fresh.copy, error)) {
        *how = HostOpenFailure::kBadLibrary;
        delete s;
        return nullptr;
    }
    op.freshStarted = true;
    if (!SharedMappingCreate("veldrake-scene", sizeof(HostScene), &s->scene)) {
        *error = "cannot make the shared frame for the plug-in host";
        *how = HostOpenFailure::kNoHost;
        CloseHostSession(s);
        return nullptr;
    }
    SceneOf(s->scene)->frame = -1;
    // The kit's frame is the scene: the lab's window and screenshots read
    // what the host drew.
    KitUseFrameMemory(SceneOf(s->scene)->pixels);

    std::vector<Step> steps = {{StepKind::kSpawn, 0}};
    if (options.snapshotSpacing > 0) steps.push_back({StepKind::kSnapshotZero, 0});
    steps.push_back({StepKind::kRun, 0});
    Begin(s, OpKind::kSeek, steps);
    s->op.advance.draw = options.drawOpening;
    const HostPoll result = WaitHostSession(s);
    if (result != HostPoll::kDone) {
        if (result == HostPoll::kBusy) {
            *how = HostOpenFailure::kInterrupted;
            *error = "interrupted while the plug-in was being loaded";
        } else if (s->failure.kind != HostFailureKind::kNone) {
            *how = HostOpenFailure::kCrashed;
            *failure = s->failure;
            *error = s->failure.line;
        } else {
            *how = s->loadFailedAt == 1   ? HostOpenFailure::kBadLibrary
                   : s->loadFailedAt == 2 ? HostOpenFailure::kBadBoss
                                         : HostOpenFailure::kNoHost;
            *error = s->error;
        }
        CloseHostSession(s);
        return nullptr;
    }
    return s;
}

void CloseHostSession(HostSession* s) {
    if (s == nullptr) return;
    FinishOp(s);
    EndLineage(&s->lineage);
    if (s->scene.memory != nullptr && KitFramePixels() == SceneOf(s->scene)->pixels) KitUseFrameMemory(nullptr);
    SharedMappingRelease(&s->scene);
    delete s;
}

// ---- what it holds --------------------------------------------------------------

int HostSessionFrame(const HostSession* s) { return s->frame; }
const std::uint32_t* HostSessionPixels(const HostSession* s) { return SceneOf(s->scene)->pixels; }
const HostTrail& HostSessionTrail(const HostSession* s) { return SceneOf(s->scene)->trail; }
const std::vector<std::uint8_t>& HostSessionInput(const HostSession* s) { return s->input; }
const Simulation* HostSessionSimulation(const HostSession* s) { return &s->mirror.simulation; }
const SessionFrameStats& HostSessionLastFrameStats(const HostSession* s) { return s->last; }
const std::vector<SessionFrameHits>& HostSessionHits(const HostSession* s) { return s->hits; }
const std::string& HostSessionBossPath(const HostSession* s) { return s->bossPath; }
BossDigest HostSessionDigest(const HostSession* s) { return s->lineage.copy.digest; }
const std::string& HostSessionBossImagePath(const HostSession* s) { return s->lineage.bossImagePath; }
const std::string& HostSessionBossShotImagePath(const HostSession* s) { return s->lineage.bossShotImagePath; }
bool HostSessionBossImageLoaded(const HostSession* s) { return s->lineage.bossImageLoaded; }
const std::string& HostSessionBossImageFailure(const HostSession* s) { return s->lineage.bossImageFailure; }
std::string HostSessionImageProblems(const HostSession* s) {
    std::string text;
    if (!s->lineage.bossImageLoaded) {
        text = "the boss image \"" + s->lineage.bossImagePath + "\" does not load: " + s->lineage.bossImageFailure;
    }
    if (!s->lineage.bossShotImageLoaded) {
        text += std::string(text.empty() ? "" : "; ") + "the boss-shot image \"" + s->lineage.bossShotImagePath +
                "\" does not load: " + s->lineage.bossShotImageFailure;
    }
    return text;
}
const std::string& HostSessionBossShotImageFailure(const HostSession* s) { return s->lineage.bossShotImageFailure; }
bool HostSessionBossShotImageLoaded(const HostSession* s) { return s->lineage.bossShotImageLoaded; }
const std::string& HostSessionSlotProblem(const HostSession* s) { return s->lineage.slotProblem; }
std::uint64_t HostSessionLoadBias(const HostSession* s) { return s->lineage.loadBias; }
int HostSessionBossFd(const HostSession* s) { return s->lineage.copy.fd; }
int HostSessionPid(const HostSession* s) { return s->lineage.runner != nullptr ? s->lineage.runner->pid : -1; }
int HostSessionSnapshotCount(const HostSession* s) { return static_cast<int>(s->lineage.snapshots.size()); }
std::vector<int> HostSessionSnapshotFrames(const HostSession* s) {
    std::vector<int> frames;
    for (const Snapshot& snapshot : s->lineage.snapshots) frames.push_back(snapshot.frame);
    return frames;
}
std::vector<int> HostSessionSnapshotPids(const HostSession* s) {
    std::vector<int> pids;
    for (const Snapshot& snapshot : s->lineage.snapshots) pids.push_back(snapshot.process->pid);
    return pids;
}
int HostSessionLongestFarOutside(const HostSession* s, int* shot) {
    *shot = s->longestFarOutsideShot;
    return s->longestFarOutside;
}
const HostFailure& HostSessionFailure(const HostSession* s) { return s->failure; }
int HostSessionCrashFrame(const HostSession* s) { return s->crashFrame; }
void ClearHostSessionFailure(HostSession* s) {
    s->failure = HostFailure{};
    s->crashFrame = -1;
}
HostStop HostSessionLastStop(const HostSession* s) { return s->lastStop; }
int HostSessionLastStopCondition(const HostSession* s) { return s->lastStopCondition; }
void HostSessionReloadFigures(const HostSession* s, int* framesRerun, double* milliseconds) {
    *framesRerun = s->reloadFrames;
    *milliseconds = s->reloadMs;
}
const std::string& HostSessionError(const HostSession* s) { return s->error; }

std::uint32_t HostSessionKnownCheckpoints(const HostSession* s, std::uint32_t interval,
                                          std::vector<std::uint32_t>* frames, std::vector<StateHashes>* hashes) {
    frames->clear();
    hashes->clear();
    const auto total = static_cast<std::uint32_t>(InputLength(s));
    if (interval == 0 || static_cast<int>(interval) != s->options.checkpointInterval) return 0;
    std::uint32_t covered = 0;
    for (std::uint32_t f = interval; f <= total; f += interval) {
        const std::size_t index = f / interval - 1;
        if (index >= s->storeKnown.size() || !s->storeKnown[index]) return covered;
        frames->push_back(f);
        hashes->push_back(s->storeHashes[index]);
        covered = f;
    }
    if (covered < total && s->endFrame == static_cast<int>(total)) {
        frames->push_back(total);
        hashes->push_back(s->endHashes);
        covered = total;
    }
    return covered;
}

namespace {

// Asks the runner one question and waits for the answer of `answer`'s type.
// The runner must be idle. False (and the failure kept) when it ended.
bool AskRunner(HostSession* s, HostMessage question, HostMessage answer, std::string* reply) {
    FightProcess* runner = s->lineage.runner;
    if (s->op.kind != OpKind::kNone || runner == nullptr || !SendToFight(runner, question, nullptr, 0)) {
        return false;
    }
    std::string error;
    if (AwaitFightAnswer(runner, Watch(s), answer, reply, &error)) return true;
    Fail(s, runner->failure);
    EndFight(runner);
    s->lineage.runner = nullptr;
    return false;
}

}  // namespace

bool QueryHostSessionSlots(HostSession* s, std::string* problem) {
    std::string reply;
    if (!AskRunner(s, HostMessage::kQuery, HostMessage::kFacts, &reply) || reply.size() < sizeof(HostFacts)) {
        return false;
    }
    problem->assign(reply.c_str() + sizeof(HostFacts));
    return true;
}

bool TakeHostSessionHeatmap(HostSession* s, Heatmap* heatmap) {
    std::string reply;
    return AskRunner(s, HostMessage::kTakeHeatmap, HostMessage::kHeatmap, &reply) &&
           DecodeHeatmap(reply.data(), reply.size(), heatmap);
}

// ---- copies for tools that branch the fight (fight_run.h) -------------------------

FightWatch HostSessionWatch(const HostSession* s) { return Watch(s); }

FightProcess* ForkSessionRunner(HostSession* s, std::string* error) {
    if (s->op.kind != OpKind::kNone || s->lineage.runner == nullptr) {
        *error = "the session's plug-in host is busy or gone";
        return nullptr;
    }
    return ForkFight(s->lineage.runner, Watch(s), error);
}

FightProcess* ForkSessionAt(HostSession* s, int frame, std::string* error) {
    if (s->op.kind != OpKind::kNone) {
        *error = "the session's plug-in host is busy";
        return nullptr;
    }
    for (;;) {
        Snapshot* best = BestSnapshot(s, frame);
        if (best == nullptr) {
            *error = "no copy of the fight at or before frame " + std::to_string(frame) + " is left";
            return nullptr;
        }
        FightProcess* copy = ForkFight(best->process, Watch(s), error);
        // A snapshot found gone is dropped, as a seek drops it, and the next
        // best is tried: left in the list it would fail the session's next seek.
        if (copy != nullptr || !best->process->ended) return copy;
        DropSnapshot(s, best);
    }
}

FightProcess* ForkSessionStart(HostSession* s, std::string* error) { return ForkSessionAt(s, 0, error); }

// ---- input -------------------------------------------------------------------------

void AppendHostSessionPads(HostSession* s, int frame, std::uint8_t pad, int count, int* dropped) {
    const int at = std::clamp(frame, s->inputBase, InputLength(s));
    *dropped = 0;
    if (InputLength(s) > at) {
        *dropped = InputLength(s) - at;
        s->input.resize(static_cast<std::size_t>(at - s->inputBase));
        ForgetFrom(s, at);
    }
    s->input.insert(s->input.end(), static_cast<std::size_t>(std::max(count, 0)),
                    static_cast<std::uint8_t>(pad & 0x3F));
}

void SetHostSessionInput(HostSession* s, const std::vector<std::uint8_t>& input) {
    // Whatever was known holds up to the first frame where the inputs part.
    std::size_t same = 0;
    while (s->inputBase == 0 && same < input.size() && same < s->input.size() && input[same] == s->input[same]) {
        ++same;
    }
    ForgetFrom(s, static_cast<int>(same));
    s->input = input;
    s->inputBase = 0;
    for (std::uint8_t& pad : s->input) pad &= 0x3F;
    if (s->lineage.runner != nullptr && s->lineage.runner->frame > static_cast<int>(same)) {
        EndFight(s->lineage.runner);
        s->lineage.runner = nullptr;
    }
}

void ForgetHostSessionInputBefore(HostSession* s, int frame) {
    const int upTo = std::clamp(frame, s->inputBase, std::min(s->frame, InputLength(s)));
    s->input.erase(s->input.begin(), s->input.begin() + (upTo - s->inputBase));
    s->inputBase = upTo;
}

// ---- operations -------------------------------------------------------------------

bool StartHostAdvance(HostSession* s, int target, const HostAdvance& advance) {
    if (target < s->frame || target > InputLength(s)) return false;
    if (!Begin(s, OpKind::kAdvance, {{StepKind::kEnsureRunner, s->frame}, {StepKind::kRun, target}})) return false;
    s->op.advance = advance;
    s->op.target = target;
    return true;
}

bool StartHostSeek(HostSession* s, int frame) {
    if (frame < 0 || frame > InputLength(s)) {
        s->error = "frame " + std::to_string(frame) + " is outside the recorded input (0 to " +
                   std::to_string(InputLength(s)) + ")";
        return false;
    }
    if (RefuseWithoutWholeInput(s)) return false;
    if (!Begin(s, OpKind::kSeek, {{StepKind::kEnsureRunner, frame}, {StepKind::kRun, frame}})) return false;
    s->op.advance.draw = true;
    s->op.target = frame;
    return true;
}

bool StartHostRestart(HostSession* s) {
    if (s->op.kind != OpKind::kNone) return false;
    s->input.clear();
    s->inputBase = 0;
    ForgetFrom(s, 0);
    EndFight(s->lineage.runner);
    s->lineage.runner = nullptr;
    ClearHostSessionFailure(s);
    return StartHostSeek(s, 0);
}

bool StartHostReload(HostSession* s, int target) {
    if (s->op.kind != OpKind::kNone || RefuseWithoutWholeInput(s)) return false;
    target = std::clamp(target, 0, InputLength(s));
    Lineage fresh;
    if (!MakeBossFileCopy(s->bossPath, &fresh.copy, &s->error)) return false;
    std::vector<Step> steps = {{StepKind::kSpawn, 0}};
    if (s->options.snapshotSpacing > 0) steps.push_back({StepKind::kSnapshotZero, 0});
    steps.push_back({StepKind::kRun, target});
    Begin(s, OpKind::kReload, steps);
    s->op.fresh = fresh;
    s->op.freshStarted = true;
    s->op.advance.draw = true;
    s->op.target = target;
    return true;
}

bool StartHostReplay(HostSession* s, int target, const HostAdvance& advance) {
    if (RefuseWithoutWholeInput(s)) return false;
    target = std::clamp(target, 0, InputLength(s));
    if (!Begin(s, OpKind::kReplay, {{StepKind::kForkTemp, 0}, {StepKind::kRun, target}})) return false;
    s->op.advance = advance;
    s->op.advance.draw = false;
    s->op.target = target;
    return true;
}

bool HostSessionBusy(const HostSession* s) { return s->op.kind != OpKind::kNone; }

void HostSessionProgress(const HostSession* s, int* frame, int* target) {
    *frame = s->op.progressFrame;
    *target = s->op.target;
}

void CancelHostSession(HostSession* s) {
    if (s->op.kind == OpKind::kNone) return;
    s->op.cancelled = true;
    if (s->op.talking != nullptr) CancelFight(s->op.talking);
}

HostPoll PollHostSession(HostSession* s, int waitMs) {
    if (s->op.kind == OpKind::kNone) return HostPoll::kIdle;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Operation& op = s->op;
        if (op.next >= op.steps.size()) return Finish(s, false);
        if (!op.sent) {
            op.sent = true;
            if (!StartStep(s)) return Finish(s, true);
            if (op.talking == nullptr) {
                ++op.next;
                op.sent = false;
                continue;
            }
        }
        int left = -1;
        if (waitMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            left = std::max<int>(0, waitMs - static_cast<int>(spent));
        }
        HostMessageHeader header;
        const char* payload = nullptr;
        FightProcess* talking = op.talking;
        const FightEvent event = NextFightEvent(talking, Watch(s), left, &header, &payload);
        if (event == FightEvent::kNothing) return HostPoll::kBusy;
        const StepResult result = event == FightEvent::kMessage ? TakeMessage(s, talking, header, payload)
                                                                : TakeEnd(s, talking);
        if (result == StepResult::kFailed) return Finish(s, true);
        if (result == StepResult::kDone) {
            ++op.next;
            op.sent = false;
            op.forkingFrom = nullptr;
            op.talking = nullptr;
            if (op.cancelled && op.steps[op.next - 1].kind == StepKind::kRun) return Finish(s, false);
        }
        if (result == StepResult::kWaiting && !op.sent) continue;  // a step to start again
        if (waitMs == 0) {
            // Take in everything already there, but do not wait.
            continue;
        }
    }
}

HostPoll WaitHostSession(HostSession* s) {
    for (;;) {
        if (s->options.interrupted != nullptr && s->options.interrupted() != 0) return HostPoll::kBusy;
        const HostPoll poll = PollHostSession(s, 50);
        if (poll != HostPoll::kBusy) return poll;
    }
}
