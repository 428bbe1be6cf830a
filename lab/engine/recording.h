// A recording: which boss was run, the input of every frame, and the state
// at checkpoints, so a later run can show that it behaves the same. The file
// format is described in docs/recording-format.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/engine/boss_library.h"
#include "lab/engine/state_values.h"

// Version 2 adds the count of frames the checkpoints cover, for a session
// saved past a frame no host could run (a crash) or without running every
// frame it holds; a file whose checkpoints cover every frame is written as
// version 1, which older labs read.
constexpr std::uint32_t kRecordingFormatVersion = 2;
constexpr std::uint32_t kAllFramesChecked = 0xFFFFFFFFu;
constexpr std::uint32_t kDefaultCheckpointInterval = 60;
// Bounds a reader holds a file to, so a damaged header cannot ask for absurd
// amounts of memory: about ten days of frames, 16 million values a checkpoint.
constexpr std::uint32_t kRecordingMaxFrames = 50'000'000;
constexpr std::uint32_t kRecordingMaxCheckpointValues = 16u << 20;
// The largest recording file read or written. A recording of the sample
// boss takes 0.89 KB a checkpoint (hashes and values: 526 KB for ten
// minutes); at the frame limit and the default interval (833,334
// checkpoints) that is 743 MB, and the input's runs add at most 100 MB when
// the pad changes every frame. 1 GiB holds it, and keeps a path to some
// huge file from being read at all.
constexpr std::uint64_t kRecordingMaxFileBytes = std::uint64_t{1} << 30;
// Deflate turns one bit pair into at most 258 bytes, so a zlib stream never
// inflates to more than 1032 times its size: a value block whose count
// claims more is damaged, and is refused before anything is allocated.
constexpr std::uint64_t kZlibMostInflation = 1032;

struct RecordingCheckpoint {
    std::uint32_t frame;  // the state after this many frames
    StateHashes hashes;
};

struct Recording {
    std::uint32_t formatVersion = kRecordingFormatVersion;
    std::string labVersion;
    std::string bossName;  // the boss file's name, without its folder
    BossDigest bossDigest{};
    std::uint32_t checkpointInterval = kDefaultCheckpointInterval;
    std::vector<std::uint8_t> input;  // one pad byte a frame: the frame count is its size
    // The checkpoints cover frames 0 to this; the input after it is kept but
    // not checked. kAllFramesChecked (or the frame count): all of them.
    std::uint32_t checkedFrames = kAllFramesChecked;
    std::vector<RecordingCheckpoint> checkpoints;
    // One per checkpoint, or none: the checkpoint's values, each block a zlib
    // stream of the difference from the block before.
    std::vector<std::vector<std::uint8_t>> valueBlocks;
    std::vector<std::int32_t> lastValues;  // the writer's reference; not stored
};

// The frames the checkpoints cover: the input's length, or less.
std::uint32_t RecordingCheckedFrames(const Recording& recording);

// The checkpoint frames of a run of `frames` frames: every multiple of the
// interval, and the last frame when it is not one.
std::vector<std::uint32_t> CheckpointFrames(std::uint32_t frames, std::uint32_t interval);

// Adds the checkpoint of `state` at `frame` (hashes and values).
void AddRecordingCheckpoint(Recording* recording, std::uint32_t frame,
                            const StateValues& state);

// A walk over the checkpoints' values from the first: each block holds the
// difference from the one before, so walking inflates each block once.
struct RecordingValueWalk {
    std::size_t next = 0;           // the checkpoint the next step gives
    std::vector<std::int32_t> row;  // the values of the checkpoint before it
};

// The values of checkpoint walk->next, and the walk moves on. False, with
// one line in *error, past the last block or when a block does not decode;
// the walk stays where it was.
bool WalkRecordingValues(const Recording& recording, RecordingValueWalk* walk, StateValues* state,
                         std::string* error);

// The values of checkpoint `index` alone: a walk up to it. False when the
// recording keeps none or a block does not decode. To read them all, walk.
bool RecordingValuesAt(const Recording& recording, std::size_t index, StateValues* state,
                       std::string* error);

std::vector<std::uint8_t> EncodeRecording(const Recording& recording);
// One line in *error for a damaged, truncated, foreign or newer file. Every
// count is held against the bytes left and the checksum is checked before
// anything is allocated, so a damaged file costs no more than a look at its
// bytes. Value blocks are inflated only when their values are asked for.
bool DecodeRecording(const std::uint8_t* data, std::size_t size, Recording* recording,
                     std::string* error);

// Written to a temporary file beside `path`, then renamed over it. A
// recording over kRecordingMaxFileBytes is refused, since it would not be
// read back.
bool WriteRecording(const std::string& path, const Recording& recording, std::string* error);

// Files up to this size are read whole and checked in memory; a larger one
// has its checksum checked first, read in pieces, so that a damaged large
// file costs no memory (its damage is reported as a checksum that does not
// match).
constexpr std::uint64_t kRecordingCheckedInMemoryBytes = std::uint64_t{16} << 20;
// Only a regular file of at most kRecordingMaxFileBytes; every error is one
// line naming the path, its control characters escaped.
bool ReadRecording(const std::string& path, Recording* recording, std::string* error);
