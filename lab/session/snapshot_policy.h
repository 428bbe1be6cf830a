// Where the session keeps snapshots, hosts stopped at a frame to run on
// from: dense near the frame being worked on, sparser further away (one in
// 1/8 of the distance), never more than a bound, frame 0 always. A run is
// told at which frames to leave one; the list is thinned as they come in.
#pragma once

#include <cstdint>
#include <vector>

struct HostProcess;

struct Snapshot {
    HostProcess* process;
    int frame;
};

struct SnapshotPolicy {
    int spacing = 0;  // frames between snapshots near the focus; 0: none
    int most = 48;    // never more than this many (2 at least)
    int keep = -1;    // a frame whose snapshot a run passing it leaves and none thins (-1: none)
};

// The snapshots of one load, by frame, one a frame. Each operation below
// that drops a snapshot ends its host.

// Adds the snapshot of `process` at `frame` (a second one of a frame is
// ended at once) and thins the list around `focus`.
void AddSnapshot(std::vector<Snapshot>* snapshots, HostProcess* process, int frame, const SnapshotPolicy& policy,
                 int focus);

// Frames between `from` and `to` where a run should leave a snapshot: where
// the gap from the one before would be wider than allowed near `focus`, and
// the frame to keep when there is none of it.
std::vector<std::int32_t> WantedSnapshots(const std::vector<Snapshot>& snapshots, const SnapshotPolicy& policy,
                                          int from, int to, int focus);

// The latest snapshot at or before `frame`; null when there is none.
Snapshot* BestSnapshot(std::vector<Snapshot>* snapshots, int frame);

void DropSnapshot(std::vector<Snapshot>* snapshots, Snapshot* snapshot);
// The input changed after `frame`: the snapshots of later frames go.
void DropSnapshotsAfter(std::vector<Snapshot>* snapshots, int frame);
void DropAllSnapshots(std::vector<Snapshot>* snapshots);
