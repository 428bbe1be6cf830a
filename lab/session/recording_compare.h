// Holding a replay's checkpoints to a recording's: which groups differ at
// each checkpoint and, where the recording keeps values, every field that
// does, boss first. `verify` prints it; the window steps through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/wire/protocol.h"

// How many differing fields of one group of one checkpoint are kept and told,
// unless the comparer is asked for all of them.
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

struct RecordingComparer {
    const Recording* recording = nullptr;
    RecordingValueWalk walk;  // the recording's values, each block inflated once
    StateValues then;
    StateValues now;
    int compared = 0;
    std::vector<CheckpointDifferences> differences;
    std::size_t fieldsKept = kDifferencesKept;  // of each group of a checkpoint
};

// The expected hashes of every checkpoint of the recording, for a run.
std::vector<HostCheckpointHashes> ExpectedCheckpoints(const Recording& recording);

// A checkpoint the host sent (differs set, values with it when it did).
void CompareCheckpoint(RecordingComparer* comparer, const HostCheckpoint& checkpoint, const std::int32_t* values);

// "frame 1260: boss shots differ; boss shot 17 x: ..." of the first.
std::string DescribeFirstRecordingDifference(const std::vector<CheckpointDifferences>& differences);
// Every difference, as `verify` lists them.
std::string ListRecordingDifferences(const std::vector<CheckpointDifferences>& differences);
