#include "lab/session/host_session.h"

#include <algorithm>

#include "kit/kit.h"
#include "lab/session/host_session_state.h"
#include "lab/wire/shared_memory.h"

// ---- what the operations share -------------------------------------------------

HostOversight SessionOversight(const HostSession* s) {
    HostOversight oversight;
    oversight.hangSeconds = s->options.hangSeconds;
    oversight.boss = s->op.freshStarted ? &s->op.fresh.boss : &s->lineage.boss;
    const Lineage& load = s->op.freshStarted ? s->op.fresh : s->lineage;
    oversight.bases = WatchBases{load.loadBias, load.records};
    oversight.caught = s->options.caught;
    oversight.caughtContext = s->options.caughtContext;
    return oversight;
}

SnapshotPolicy SessionSnapshotPolicy(const HostSession* s) {
    return SnapshotPolicy{s->options.snapshotSpacing, s->options.maxSnapshots, s->keepSnapshot};
}

void EndLineage(Lineage* lineage) {
    EndHost(lineage->host);
    lineage->host = nullptr;
    DropAllSnapshots(&lineage->snapshots);
    ReleaseSealedBoss(&lineage->boss);
}

void FailSession(HostSession* s, HostFailure&& failure) {
    s->crashFrame = failure.loading ? -1 : failure.frame;
    s->failure = std::move(failure);
}

void ForgetSessionAfter(HostSession* s, int frame) {
    ForgetCheckpointsAfter(&s->checkpoints, frame);
    if (s->hits.size() > static_cast<std::size_t>(frame)) s->hits.resize(static_cast<std::size_t>(frame));
    DropSnapshotsAfter(&s->lineage.snapshots, frame);
}

bool BeginSessionOp(HostSession* s, OpKind kind, std::vector<Step> steps) {
    if (s->op.kind != OpKind::kNone) return false;
    s->error.clear();
    s->op.kind = kind;
    s->op.steps = std::move(steps);
    s->op.started = std::chrono::steady_clock::now();
    return true;
}

void FinishSessionOp(HostSession* s) {
    if (s->op.replay != nullptr) EndHost(s->op.replay);
    if (s->op.freshStarted) EndLineage(&s->op.fresh);
    s->op = Operation{};
}

// ---- opening and closing ----------------------------------------------------------

HostSession* OpenHostSession(const std::string& bossPath, const HostSessionOptions& options,
                             HostOpenFailure* how, std::string* error, HostFailure* failure) {
    *how = HostOpenFailure::kNone;
    error->clear();
    auto* s = new HostSession{};
    s->bossPath = bossPath;
    s->options = options;
    s->checkpoints.interval = options.checkpointInterval;
    s->input.reserve(60u * 60u * 59u);
    s->hits.reserve(60u * 60u * 59u);
    Operation& op = s->op;
    if (!SealBossFile(bossPath, &op.fresh.boss, error)) {
        *how = HostOpenFailure::kBadLibrary;
        delete s;
        return nullptr;
    }
    op.freshStarted = true;
    if (!CreateSharedMapping("veldrake-scene", sizeof(HostScene), &s->scene)) {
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
    BeginSessionOp(s, OpKind::kSeek, steps);
    s->op.advance.draw = options.drawOpening;
    const HostPoll result = WaitHostSession(s);
    if (result != HostPoll::kDone) {
        if (result == HostPoll::kBusy) {
            *how = HostOpenFailure::kInterrupted;
            *error = "interrupted while the plug-in was being loaded";
        } else if (result == HostPoll::kHostFailed) {
            *how = HostOpenFailure::kCrashed;
            *error = s->failure.line;
            *failure = std::move(s->failure);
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
    FinishSessionOp(s);
    EndLineage(&s->lineage);
    if (s->scene.memory != nullptr && KitFramePixels() == SceneOf(s->scene)->pixels) KitUseFrameMemory(nullptr);
    ReleaseSharedMapping(&s->scene);
    delete s;
}

// ---- input -------------------------------------------------------------------------

namespace {

// Runs from frame 0 need the whole input.
bool RefuseWithoutWholeInput(HostSession* s) {
    if (s->inputBase == 0) return false;
    s->error = "the input before frame " + std::to_string(s->inputBase) + " is no longer kept";
    return true;
}

}  // namespace

void AppendHostSessionPads(HostSession* s, int frame, std::uint8_t pad, int count, int* dropped) {
    const int at = std::clamp(frame, s->inputBase, SessionInputLength(s));
    *dropped = 0;
    if (SessionInputLength(s) > at) {
        *dropped = SessionInputLength(s) - at;
        s->input.resize(static_cast<std::size_t>(at - s->inputBase));
        ForgetSessionAfter(s, at);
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
    ForgetSessionAfter(s, static_cast<int>(same));
    s->input = input;
    s->inputBase = 0;
    for (std::uint8_t& pad : s->input) pad &= 0x3F;
    if (s->lineage.host != nullptr && s->lineage.host->frame > static_cast<int>(same)) {
        EndHost(s->lineage.host);
        s->lineage.host = nullptr;
    }
}

void ForgetHostSessionInputBefore(HostSession* s, int frame) {
    const int upTo = std::clamp(frame, s->inputBase, std::min(s->frame, SessionInputLength(s)));
    s->input.erase(s->input.begin(), s->input.begin() + (upTo - s->inputBase));
    s->inputBase = upTo;
}

// ---- operations -------------------------------------------------------------------

bool StartHostAdvance(HostSession* s, int target, const HostAdvance& advance) {
    if (target < s->frame || target > SessionInputLength(s)) return false;
    if (!BeginSessionOp(s, OpKind::kAdvance, {{StepKind::kEnsureHost, s->frame}, {StepKind::kRun, target}})) {
        return false;
    }
    s->op.advance = advance;
    s->op.target = target;
    return true;
}

bool StartHostSeek(HostSession* s, int frame) {
    if (frame < 0 || frame > SessionInputLength(s)) {
        s->error = "frame " + std::to_string(frame) + " is outside the recorded input (0 to " +
                   std::to_string(SessionInputLength(s)) + ")";
        return false;
    }
    if (RefuseWithoutWholeInput(s)) return false;
    if (!BeginSessionOp(s, OpKind::kSeek, {{StepKind::kEnsureHost, frame}, {StepKind::kRun, frame}})) return false;
    s->op.advance.draw = true;
    s->op.target = frame;
    return true;
}

bool StartHostRestart(HostSession* s) {
    if (s->op.kind != OpKind::kNone) return false;
    s->input.clear();
    s->inputBase = 0;
    ForgetSessionAfter(s, 0);
    EndHost(s->lineage.host);
    s->lineage.host = nullptr;
    ClearHostSessionFailure(s);
    return StartHostSeek(s, 0);
}

bool StartHostReload(HostSession* s, int target, const HostAdvance& advance) {
    if (s->op.kind != OpKind::kNone || RefuseWithoutWholeInput(s)) return false;
    target = std::clamp(target, 0, SessionInputLength(s));
    Lineage fresh;
    if (!SealBossFile(s->bossPath, &fresh.boss, &s->error)) return false;
    std::vector<Step> steps = {{StepKind::kSpawn, 0}};
    if (s->options.snapshotSpacing > 0) steps.push_back({StepKind::kSnapshotZero, 0});
    steps.push_back({StepKind::kRun, target});
    BeginSessionOp(s, OpKind::kReload, steps);
    s->op.fresh = fresh;
    s->op.freshStarted = true;
    s->op.advance.listener = advance.listener;
    s->op.advance.draw = true;
    s->op.target = target;
    return true;
}

bool StartHostReplay(HostSession* s, int target, const HostAdvance& advance) {
    if (RefuseWithoutWholeInput(s)) return false;
    target = std::clamp(target, 0, SessionInputLength(s));
    if (!BeginSessionOp(s, OpKind::kReplay, {{StepKind::kForkTemp, 0}, {StepKind::kRun, target}})) return false;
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

int HostSessionLiveFrame(const HostSession* s, std::string* inExport) {
    inExport->clear();
    const HostProcess* host = s->op.talking != nullptr ? s->op.talking : s->lineage.host;
    if (host == nullptr || host->control.memory == nullptr) return s->frame;
    const HostControl* control = ControlOf(host->control);
    const int index = control->exportIndex.load();
    if (index >= 0 && index < 6) *inExport = kBossExports[index].plain;
    return control->frame.load();
}

void CancelHostSession(HostSession* s) {
    if (s->op.kind == OpKind::kNone) return;
    s->op.cancelled = true;
    if (s->op.talking != nullptr) CancelHostRun(s->op.talking);
}
