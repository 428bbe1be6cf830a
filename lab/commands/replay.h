// Replaying a recording's input on a session and comparing its checkpoints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/host/host_session.h"

struct FightStats;

// How many differing fields of one group of one checkpoint are kept and told.
constexpr std::size_t kDifferencesKept = 20;

struct GroupDifferences {
    int group;
    std::vector<std::string> fields;  // at most kDifferencesKept, in the group's order
    std::size_t total;                // all of them
};

// One checkpoint that differs: every group that differs, boss first.
struct CheckpointDifferences {
    int frame;
    std::vector<GroupDifferences> groups;
    std::string note;  // when the values could not be compared (a recording without them)
};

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
// null.
ReplayResult ReplayAndCompare(HostSession* session, const Recording& recording, FightStats* stats,
                              bool all = false);

// "frame 1260: boss shots differ; boss shot 17 x: recorded 120000, now 121000":
// the first differing field of the first difference.
std::string DescribeReplayDifference(const ReplayResult& result);
// Every difference, as `verify` lists them.
std::string ListReplayDifferences(const ReplayResult& result);
