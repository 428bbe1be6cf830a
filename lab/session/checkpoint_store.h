// The checkpoint hashes the session knows of its input without asking a
// host: those of every frame that is a multiple of the interval, and of the
// input's last frame, as the hosts of the running build reported them. An
// autosave is written from them.
#pragma once

#include <cstdint>
#include <vector>

#include "lab/engine/state_values.h"
#include "lab/wire/protocol.h"

struct CheckpointStore {
    int interval = 0;                 // 0: none kept
    std::vector<StateHashes> hashes;  // frame = (index + 1) * interval
    std::vector<char> known;
    int endFrame = -1;                // the input's last frame, when its hashes are known
    StateHashes endHashes{};
};

// A checkpoint a host of the running build reported, on an input of
// `inputFrames` frames.
void StoreCheckpoint(CheckpointStore* store, const HostCheckpointHashes& checkpoint, int inputFrames);

// The input changed after `frame`: what was known of later frames is not.
void ForgetCheckpointsAfter(CheckpointStore* store, int frame);
// Another build: nothing is known.
void ClearCheckpointStore(CheckpointStore* store);

// Those of the frames that are multiples of `interval` from the start for
// as long as all are known, and of the input's last frame when everything up
// to it is; how many frames of the input they cover (all of them when all).
std::uint32_t KnownCheckpoints(const CheckpointStore& store, std::uint32_t interval, std::uint32_t inputFrames,
                               std::vector<std::uint32_t>* frames, std::vector<StateHashes>* hashes);
