#include "lab/commands/replay.h"

#include "lab/commands/fight_stats.h"
#include "lab/commands/headless.h"
#include "lab/commands/session_setup.h"

namespace {

struct Comparing {
    const Recording* recording;
    ReplayResult* result;
    FightStats* stats;
    ProgressLine* progress;
    std::size_t next = 0;  // the recording's next checkpoint
    StateSnapshot now;
};

void OnFrame(void* context, int frameIndex, const SessionFrameStats& frame) {
    auto* c = static_cast<Comparing*>(context);
    if (c->stats != nullptr) FightStatsAdd(c->stats, frame, frameIndex);
    c->progress->Update(frameIndex + 1);
}

void OnCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* c = static_cast<Comparing*>(context);
    const auto& checkpoints = c->recording->checkpoints;
    while (c->next < checkpoints.size() &&
           checkpoints[c->next].frame < static_cast<std::uint32_t>(checkpoint.hashes.frame)) {
        ++c->next;
    }
    if (c->next >= checkpoints.size() ||
        checkpoints[c->next].frame != static_cast<std::uint32_t>(checkpoint.hashes.frame) || !c->result->same) {
        return;
    }
    ++c->result->checkpointsCompared;
    const StateHashes& recorded = checkpoints[c->next].hashes;
    for (int g = 0; g < kStateGroupCount; ++g) {
        if (checkpoint.hashes.group[g] == recorded.group[g]) continue;
        c->result->same = false;
        c->result->frame = checkpoint.hashes.frame;
        c->result->group = g;
        // The recording keeps the values of each checkpoint: name the
        // first record and field that differs.
        StateSnapshot then;
        std::string why;
        if (checkpoint.valueCount > 0 && RecordingSnapshotAt(*c->recording, c->next, &then, &why)) {
            SnapshotFromValues(checkpoint.groupSizes, values, &c->now);
            c->result->difference = DescribeFirstDifference(g, then.groups[g], c->now.groups[g]);
        } else {
            c->result->difference = why;
        }
        break;
    }
}

}  // namespace

ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats) {
    ReplayResult result;
    SetHostSessionInput(session, recording.input);
    const int frames = static_cast<int>(recording.input.size());
    if (stats) FightStatsReserve(stats, frames);
    ProgressLine progress(frames);
    Comparing comparing{&recording, &result, stats, &progress, 0, {}};
    HostAdvance advance;
    advance.draw = false;
    advance.stopFlags = kRunStopOnMismatch;
    for (const RecordingCheckpoint& checkpoint : recording.checkpoints) {
        HostCheckpointHashes expected{};
        expected.frame = static_cast<std::int32_t>(checkpoint.frame);
        for (int g = 0; g < kStateGroupCount; ++g) expected.group[g] = checkpoint.hashes.group[g];
        advance.expected.push_back(expected);
    }
    advance.listener = HostRunListener{&comparing, OnFrame, OnCheckpoint};
    result.finished = StartHostAdvance(session, frames, advance) && FinishHeadless(session, &result.exitStatus);
    progress.Finish();
    return result;
}

std::string DescribeReplayDifference(const ReplayResult& result) {
    const bool plural = result.group == kGroupPlayerShots || result.group == kGroupBossShots;
    std::string text = "frame " + std::to_string(result.frame) + ": " +
                       StateGroupName(result.group) + (plural ? " differ" : " differs");
    if (!result.difference.empty()) text += "; " + result.difference;
    return text;
}
