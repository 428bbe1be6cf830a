#include "lab/commands/replay.h"

#include "lab/commands/fight_stats.h"
#include "lab/commands/headless.h"
#include "lab/commands/session_setup.h"

namespace {

struct Comparing {
    RecordingComparer comparer;
    FightStats* stats;
    ProgressLine* progress;
    bool all;
};

void OnFrame(void* context, int frameIndex, const FrameStats& frame) {
    auto* c = static_cast<Comparing*>(context);
    if (c->stats != nullptr) AddFightStatsFrame(c->stats, frame, frameIndex);
    c->progress->Update(frameIndex + 1);
}

void OnCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* c = static_cast<Comparing*>(context);
    // Without --all, the host stops at the first difference; nothing after
    // it is compared.
    if (!c->all && !c->comparer.differences.empty()) return;
    CompareCheckpoint(&c->comparer, checkpoint, values);
}

}  // namespace

ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats, bool all,
                              bool report) {
    ReplayResult result;
    SetHostSessionInput(session, recording.input);
    const int frames = static_cast<int>(recording.input.size());
    ProgressLine progress(frames);
    Comparing comparing{RecordingComparer{}, stats, &progress, all};
    comparing.comparer.recording = &recording;
    // --all promises every field of every checkpoint.
    if (all) comparing.comparer.fieldsKept = static_cast<std::size_t>(-1);
    HostAdvance advance;
    advance.draw = false;
    if (!all) advance.stopFlags = kRunStopOnMismatch;
    advance.expected = ExpectedCheckpoints(recording);
    advance.listener = HostRunListener{&comparing, OnFrame, OnCheckpoint};
    result.finished = StartHostAdvance(session, frames, advance) && FinishHeadless(session, &result.exitStatus, report);
    progress.Finish();
    result.differences = std::move(comparing.comparer.differences);
    result.checkpointsCompared = comparing.comparer.compared;
    result.same = result.differences.empty();
    return result;
}
