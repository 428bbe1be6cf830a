#include "lab/commands/replay.h"

#include "lab/commands/fight_stats.h"
#include "lab/commands/headless.h"
#include "lab/engine/session.h"

ReplayResult ReplayAndCompare(LabSession* session, const Recording& recording, FightStats* stats) {
    ReplayResult result;
    std::string error;
    SessionSetInput(session, recording.input, &error);
    const int frames = static_cast<int>(recording.input.size());
    if (stats) FightStatsReserve(stats, frames);
    std::size_t next = 0;
    StateSnapshot snapshot;
    ProgressLine progress(frames);
    for (int f = 0; f < frames; ++f) {
        LabCrashFrame(f);
        SessionStepRecorded(session, false);
        if (stats) FightStatsAdd(stats, SessionLastFrameStats(session), SessionSimulation(session), f);
        progress.Update(f + 1);
        if (next >= recording.checkpoints.size() ||
            recording.checkpoints[next].frame != static_cast<std::uint32_t>(f + 1)) {
            continue;
        }
        TakeSnapshot(SessionSimulation(session), &snapshot);
        const StateHashes now = HashSnapshot(snapshot);
        const StateHashes& recorded = recording.checkpoints[next].hashes;
        ++result.checkpointsCompared;
        for (int g = 0; g < kStateGroupCount; ++g) {
            if (now.group[g] == recorded.group[g]) continue;
            result.same = false;
            result.frame = f + 1;
            result.group = g;
            // The recording keeps the values of each checkpoint: name the
            // first record and field that differs.
            StateSnapshot then;
            std::string why;
            if (RecordingSnapshotAt(recording, next, &then, &why)) {
                result.difference = DescribeFirstDifference(g, then.groups[g], snapshot.groups[g]);
            } else {
                result.difference = why;
            }
            break;
        }
        if (!result.same) break;
        ++next;
    }
    progress.Finish();
    LabCrashFrame(-1);
    return result;
}

std::string DescribeReplayDifference(const ReplayResult& result) {
    const bool plural = result.group == kGroupPlayerShots || result.group == kGroupBossShots;
    std::string text = "frame " + std::to_string(result.frame) + ": " +
                       StateGroupName(result.group) + (plural ? " differ" : " differs");
    if (!result.difference.empty()) text += "; " + result.difference;
    return text;
}
