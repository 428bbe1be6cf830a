// Replaying a recording's input on a session and comparing its checkpoints.
#pragma once

#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/session/host_session.h"
#include "lab/session/recording_compare.h"

struct FightStats;

struct ReplayResult {
    bool same = true;
    bool finished = false;     // the replay ran (false: the host failed or a signal came)
    int exitStatus = 0;        // when it did not finish
    int checkpointsCompared = 0;
    // The differing checkpoints: the first only, or with `all` every one.
    std::vector<CheckpointDifferences> differences;
};

// Runs the recorded input from the session's frame 0, comparing every
// checkpoint; stops at the first that differs unless `all`. `stats` may be
// null. A failure of the plug-in is reported on stderr unless not `report`
// (the caller tells it itself).
ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats,
                              bool all = false, bool report = true);

// "frame 1260: boss shots differ; boss shot 17 x: recorded 120000, now 121000":
// the first differing field of the first difference.
inline std::string DescribeReplayDifference(const ReplayResult& result) {
    return DescribeFirstRecordingDifference(result.differences);
}
// Every difference, as `verify` lists them.
inline std::string ListReplayDifferences(const ReplayResult& result) {
    return ListRecordingDifferences(result.differences);
}
