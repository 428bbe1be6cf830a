// Replaying a recording's input on a session and comparing its checkpoints.
#pragma once

#include <string>

#include "lab/engine/recording.h"
#include "lab/host/host_session.h"

struct FightStats;

struct ReplayResult {
    bool same = true;
    bool finished = false;     // the replay ran (false: the host failed or a signal came)
    int exitStatus = 0;        // when it did not finish
    int checkpointsCompared = 0;
    int frame = 0;             // the first checkpoint frame that differs
    int group = -1;            // the first group that differs there
    std::string difference;    // "boss shot 17 x: recorded 120000, now 121000"
};

// Runs the recorded input from the session's frame 0, comparing every
// checkpoint, and stops at the first that differs. `stats` may be null.
ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats);

// "frame 1260: boss shots differ; boss shot 17 x: recorded 120000, now 121000"
std::string DescribeReplayDifference(const ReplayResult& result);
