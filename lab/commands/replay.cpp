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
    bool all;
    RecordingValueWalk walk;  // the recording's values, each block inflated once
    StateSnapshot then;
    StateSnapshot now;
};

void OnFrame(void* context, int frameIndex, const SessionFrameStats& frame) {
    auto* c = static_cast<Comparing*>(context);
    if (c->stats != nullptr) FightStatsAdd(c->stats, frame, frameIndex);
    c->progress->Update(frameIndex + 1);
}

// The recording's values at checkpoint `index`, walking forward only.
bool RecordedValues(Comparing* c, std::size_t index, std::string* why) {
    while (c->walk.next <= index) {
        if (!RecordingWalkValues(*c->recording, &c->walk, &c->then, why)) return false;
    }
    return true;
}

void OnCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* c = static_cast<Comparing*>(context);
    if (!checkpoint.differs) {
        ++c->result->checkpointsCompared;
        return;
    }
    if (!c->all && !c->result->same) return;
    const auto& checkpoints = c->recording->checkpoints;
    std::size_t index = 0;
    while (index < checkpoints.size() && checkpoints[index].frame != static_cast<std::uint32_t>(checkpoint.hashes.frame)) {
        ++index;
    }
    if (index >= checkpoints.size()) return;
    ++c->result->checkpointsCompared;
    c->result->same = false;
    CheckpointDifferences differences{checkpoint.hashes.frame, {}, {}};
    std::string why;
    const bool comparable = checkpoint.valueCount > 0 && RecordedValues(c, index, &why);
    if (comparable) SnapshotFromValues(checkpoint.groupSizes, values, &c->now);
    for (int g : kGroupReportOrder) {
        if (checkpoint.hashes.group[g] == checkpoints[index].hashes.group[g]) continue;
        GroupDifferences group{g, {}, 0};
        if (comparable) group.fields = ListDifferences(g, c->then.groups[g], c->now.groups[g], kDifferencesKept, &group.total);
        differences.groups.push_back(group);
    }
    if (!comparable) differences.note = why.empty() ? "the recording keeps no values to compare" : why;
    c->result->differences.push_back(differences);
}

}  // namespace

ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats, bool all) {
    ReplayResult result;
    SetHostSessionInput(session, recording.input);
    const int frames = static_cast<int>(recording.input.size());
    if (stats) FightStatsReserve(stats, frames);
    ProgressLine progress(frames);
    Comparing comparing{&recording, &result, stats, &progress, all, RecordingValueWalk{}, {}, {}};
    HostAdvance advance;
    advance.draw = false;
    if (!all) advance.stopFlags = kRunStopOnMismatch;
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
    if (result.differences.empty() || result.differences.front().groups.empty()) return {};
    const CheckpointDifferences& first = result.differences.front();
    const GroupDifferences& group = first.groups.front();
    const bool plural = group.group == kGroupPlayerShots || group.group == kGroupBossShots;
    std::string text = "frame " + std::to_string(first.frame) + ": " + StateGroupName(group.group) +
                       (plural ? " differ" : " differs");
    if (!group.fields.empty()) {
        text += "; " + group.fields.front();
    } else if (!first.note.empty()) {
        text += "; " + first.note;
    }
    return text;
}

std::string ListReplayDifferences(const ReplayResult& result) {
    std::string text;
    for (const CheckpointDifferences& checkpoint : result.differences) {
        text += "frame " + std::to_string(checkpoint.frame) + ":";
        for (const GroupDifferences& group : checkpoint.groups) text += std::string(" ") + StateGroupName(group.group) + ";";
        text.back() = '\n';
        if (!checkpoint.note.empty()) text += "  " + checkpoint.note + "\n";
        for (const GroupDifferences& group : checkpoint.groups) {
            for (const std::string& field : group.fields) text += "  " + field + "\n";
            if (group.total > group.fields.size()) {
                text += "  and " + std::to_string(group.total - group.fields.size()) + " more of the " +
                        StateGroupName(group.group) + "\n";
            }
        }
    }
    return text;
}
