// The operations' steps: each sends its request to a host and takes in
// what the host answers, until the operation is done or failed.
#include "lab/session/host_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "lab/session/host_session_state.h"
#include "lab/wire/frame_stats_message.h"
#include "lab/wire/shared_memory.h"

namespace {

// A fork and the first steps of the new host cost about as much as this
// many frames of a light boss: a host closer than that is run on instead.
constexpr int kForkCostFrames = 300;

bool SendRun(HostSession* s, HostProcess* process, int target) {
    const HostAdvance& advance = s->op.advance;
    HostRunRequest request{};
    request.fromFrame = process->frame;
    request.count = std::max(target - process->frame, 0);
    request.flags = 0;
    const bool onHost = process == s->lineage.host;
    if (advance.draw && onHost) request.flags |= kRunDraw;
    if (advance.values) request.flags |= kRunValues;
    if (advance.drawEvery) request.flags |= kRunDrawEvery;
    if (advance.heatmap) request.flags |= kRunHeatmap;
    if (s->options.trails) request.flags |= kRunTrails;
    if (s->options.lostShots) request.flags |= kRunLostShots;
    if (process->frame < s->inputBase) return false;
    if (advance.checkpointAtEnd || target == SessionInputLength(s)) {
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
        onHost ? WantedSnapshots(s->lineage.snapshots, SessionSnapshotPolicy(s), process->frame, target, target)
               : std::vector<std::int32_t>{};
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
    return SendToHost(process, HostMessage::kRun, parts, 6);
}


void TakeRunDone(HostSession* s, HostProcess* process, const char* payload, std::uint32_t size) {
    HostRunDone done;
    std::memcpy(&done, payload, sizeof done);
    const auto* frames = reinterpret_cast<const HostFrameStats*>(payload + sizeof done);
    const int count = std::min<int>(done.framesRun, static_cast<int>((size - sizeof done) / sizeof(HostFrameStats)));
    const int first = done.frame - count;
    const bool onHost = process == s->lineage.host;
    // The same input on the same build gives the same hits: a replay's are
    // the session's too.
    const bool sameLoad = onHost || process == s->op.replay;
    for (int i = 0; i < count; ++i) {
        HostFrameStats wire;
        std::memcpy(&wire, frames + i, sizeof wire);
        const FrameStats stats = FrameStatsFromWire(wire);
        if (sameLoad && s->options.keepHits) {
            const auto index = static_cast<std::size_t>(first + i);
            if (s->hits.size() < index) s->hits.resize(index);
            const FrameHits hits{static_cast<std::uint16_t>(std::min(stats.hitsOnBoss, 0xFFFF)),
                                 static_cast<std::uint16_t>(std::min(stats.hitsOnPlayer, 0xFFFF))};
            if (s->hits.size() == index) {
                s->hits.push_back(hits);
            } else {
                s->hits[index] = hits;
            }
        }
        if (onHost) s->last = stats;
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
    if (onHost) {
        s->longestFarOutside = done.longestFarOutside;
        s->longestFarOutsideShot = done.longestFarOutsideShot;
        s->frame = done.frame;
        if (done.drawn) MirrorScene(&s->mirror, *SceneOf(s->scene));
    }
}

void TakeCheckpoint(HostSession* s, HostProcess* process, const char* payload, std::uint32_t size) {
    HostCheckpoint checkpoint;
    std::memcpy(&checkpoint, payload, sizeof checkpoint);
    const bool sameLoad = process == s->lineage.host || process == s->op.replay;
    if (sameLoad) StoreCheckpoint(&s->checkpoints, checkpoint.hashes, SessionInputLength(s));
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

HostProcess* TakeFork(HostProcess* from, const char* payload) {
    HostForked forked;
    std::memcpy(&forked, payload, sizeof forked);
    if (forked.pid <= 0) return nullptr;
    const int channel = TakeHostFd(&from->inbox);
    const int control = TakeHostFd(&from->inbox);
    return AdoptHost(forked, channel, control);
}

// The current step's request goes out. Returns false when the step could
// not be started (the operation then fails with s->error).
bool StartStep(HostSession* s) {
    Operation& op = s->op;
    Step& step = op.steps[op.next];
    switch (step.kind) {
        case StepKind::kSpawn: {
            HostStart start{&op.fresh.boss, s->scene.fd, s->options.wallClock, s->options.directHost};
            op.fresh.host = StartHost(start, &s->error);
            if (op.fresh.host == nullptr) return false;
            op.talking = op.fresh.host;
            return true;
        }
        case StepKind::kSnapshotZero:
            op.talking = s->lineage.host;
            return s->lineage.host != nullptr && SendToHost(s->lineage.host, HostMessage::kFork, nullptr, 0);
        case StepKind::kEnsureHost: {
            HostProcess* host = s->lineage.host;
            Snapshot* best = BestSnapshot(&s->lineage.snapshots, step.frame);
            const bool hostUsable = host != nullptr && !host->ended && host->frame <= step.frame;
            if (hostUsable &&
                (best == nullptr || step.frame - host->frame <= step.frame - best->frame + kForkCostFrames)) {
                op.talking = nullptr;  // nothing to wait for
                return true;
            }
            if (best == nullptr) {
                s->error = "no copy of the fight at or before frame " + std::to_string(step.frame) + " is left";
                return false;
            }
            op.forkingFrom = best;
            op.talking = best->process;
            return SendToHost(best->process, HostMessage::kFork, nullptr, 0);
        }
        case StepKind::kForkTemp: {
            Snapshot* zero = BestSnapshot(&s->lineage.snapshots, 0);
            if (zero == nullptr) {
                s->error = "no copy of frame 0 is left to replay from";
                return false;
            }
            op.forkingFrom = zero;
            op.talking = zero->process;
            return SendToHost(zero->process, HostMessage::kFork, nullptr, 0);
        }
        case StepKind::kRun: {
            HostProcess* process = op.kind == OpKind::kReplay ? op.replay : s->lineage.host;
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
StepResult TakeMessage(HostSession* s, HostProcess* from, const HostMessageHeader& header, const char* payload) {
    Operation& op = s->op;
    const Step& step = op.steps[op.next];
    switch (header.type) {
        case HostMessage::kHello: {
            if (step.kind != StepKind::kSpawn) return StepResult::kFailed;
            std::uint32_t version = 0;
            if (header.size >= sizeof version) std::memcpy(&version, payload, sizeof version);
            if (version != kHostProtocolVersion) {
                s->error = "the plug-in host " + LabHostProgram() + " is another build of veldrake-lab (protocol " +
                           std::to_string(version) + ", this lab's " + std::to_string(kHostProtocolVersion) + ")";
                s->loadFailedAt = 0;
                return StepResult::kFailed;
            }
            if (header.size < sizeof(HostHello)) return StepResult::kFailed;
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
            fresh.records = hello.records;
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
            ClearCheckpointStore(&s->checkpoints);
            s->hits.clear();
            s->longestFarOutside = 0;
            s->longestFarOutsideShot = -1;
            return StepResult::kDone;
        }
        case HostMessage::kForked: {
            HostProcess* forked = TakeFork(from, payload);
            if (step.kind == StepKind::kSnapshotZero) {
                if (forked == nullptr) {
                    s->error = "the plug-in host could not copy itself";
                    return StepResult::kFailed;
                }
                AddSnapshot(&s->lineage.snapshots, forked, 0, SessionSnapshotPolicy(s), 0);
                return StepResult::kDone;
            }
            if (forked == nullptr) {
                s->error = "the plug-in host could not copy itself";
                return StepResult::kFailed;
            }
            if (step.kind == StepKind::kForkTemp) {
                op.replay = forked;
            } else {
                EndHost(s->lineage.host);
                s->lineage.host = forked;
            }
            return StepResult::kDone;
        }
        case HostMessage::kSnapshot: {
            if (HostProcess* forked = TakeFork(from, payload)) {
                AddSnapshot(&s->lineage.snapshots, forked, forked->frame, SessionSnapshotPolicy(s), op.target);
            }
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
StepResult TakeEnd(HostSession* s, HostProcess* process) {
    Operation& op = s->op;
    const Step& step = op.steps[op.next];
    if (op.forkingFrom != nullptr && process == op.forkingFrom->process) {
        // A snapshot that is gone is only one fewer: try the next best.
        DropSnapshot(&s->lineage.snapshots, op.forkingFrom);
        op.forkingFrom = nullptr;
        op.sent = false;
        return StepResult::kWaiting;
    }
    FailSession(s, std::move(process->failure));
    op.hostFailed = true;
    if (step.kind == StepKind::kSpawn) {
        // The new build failed while loading: the running one stays.
        return StepResult::kFailed;
    }
    if (process == s->lineage.host) {
        EndHost(s->lineage.host);
        s->lineage.host = nullptr;
    }
    return StepResult::kFailed;
}

HostPoll Finish(HostSession* s, bool failed) {
    if (s->op.kind == OpKind::kReload && !failed) {
        s->reloadFrames = s->op.target;
        s->reloadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s->op.started).count();
    }
    const bool hostFailed = s->op.hostFailed;
    FinishSessionOp(s);
    if (!failed) return HostPoll::kDone;
    return hostFailed ? HostPoll::kHostFailed : HostPoll::kFailed;
}

}  // namespace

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
        HostProcess* talking = op.talking;
        const HostEvent event = NextHostEvent(talking, SessionOversight(s), left, &header, &payload);
        if (event == HostEvent::kNothing) return HostPoll::kBusy;
        const StepResult result = event == HostEvent::kMessage ? TakeMessage(s, talking, header, payload)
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
