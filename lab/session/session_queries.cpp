// What the session holds, read without asking a host, and the questions its
// host answers when it is idle.
#include "lab/session/host_session.h"

#include "lab/session/host_calls.h"
#include "lab/session/host_session_state.h"
#include "lab/wire/heatmap_message.h"
#include "lab/wire/shared_memory.h"

// ---- what it holds --------------------------------------------------------------

int HostSessionFrame(const HostSession* s) { return s->frame; }
const std::uint32_t* HostSessionPixels(const HostSession* s) { return SceneOf(s->scene)->pixels; }
const HostTrail& HostSessionTrail(const HostSession* s) { return SceneOf(s->scene)->trail; }
const std::vector<std::uint8_t>& HostSessionInput(const HostSession* s) { return s->input; }
const Simulation* HostSessionSimulation(const HostSession* s) { return &s->mirror.simulation; }
const FrameStats& HostSessionLastFrameStats(const HostSession* s) { return s->last; }
const std::vector<FrameHits>& HostSessionHits(const HostSession* s) { return s->hits; }
const std::string& HostSessionBossPath(const HostSession* s) { return s->bossPath; }
BossDigest HostSessionDigest(const HostSession* s) { return s->lineage.boss.digest; }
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
WatchBases HostSessionWatchBases(const HostSession* s) {
    return WatchBases{s->lineage.loadBias, s->lineage.records};
}
int HostSessionBossFd(const HostSession* s) { return s->lineage.boss.fd; }
int HostSessionPid(const HostSession* s) { return s->lineage.host != nullptr ? s->lineage.host->pid : -1; }
int HostSessionSnapshotCount(const HostSession* s) { return static_cast<int>(s->lineage.snapshots.size()); }
void KeepHostSessionSnapshot(HostSession* s, int frame) { s->keepSnapshot = frame; }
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
    return KnownCheckpoints(s->checkpoints, interval, static_cast<std::uint32_t>(SessionInputLength(s)), frames, hashes);
}

namespace {

// Asks the host one question and waits for the answer of `answer`'s type.
// The host must be idle. False (and the failure kept) when it ended.
bool AskHost(HostSession* s, HostMessage question, HostMessage answer, std::string* reply) {
    HostProcess* host = s->lineage.host;
    if (s->op.kind != OpKind::kNone || host == nullptr || !SendToHost(host, question, nullptr, 0)) {
        return false;
    }
    std::string error;
    if (AwaitHostAnswer(host, SessionOversight(s), answer, reply, &error)) return true;
    FailSession(s, std::move(host->failure));
    EndHost(host);
    s->lineage.host = nullptr;
    return false;
}

}  // namespace

bool QueryHostSessionSlots(HostSession* s, std::string* problem) {
    std::string reply;
    if (!AskHost(s, HostMessage::kQuery, HostMessage::kFacts, &reply) || reply.size() < sizeof(HostFacts)) {
        return false;
    }
    problem->assign(reply.c_str() + sizeof(HostFacts));
    return true;
}

bool TakeHostSessionHeatmap(HostSession* s, Heatmap* heatmap) {
    std::string reply;
    return AskHost(s, HostMessage::kTakeHeatmap, HostMessage::kHeatmap, &reply) &&
           DecodeHeatmap(reply.data(), reply.size(), heatmap);
}
