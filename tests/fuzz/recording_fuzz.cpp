// The lab's recording reader on any file. A file it refuses must get one line
// saying why; a file it takes must survive being written out and read again
// unchanged, and its checkpoint values must decode or be refused, never crash.
//
// Every input is read twice: as it is, and with its closing checksum made to
// match, so that mutated files also reach everything the checksum guards.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <xxhash.h>

#include "lab/engine/recording.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

// The same fight, whatever the format version: a version-2 file whose
// checkpoints cover every frame is written back as version 1, which holds the
// same and which older labs read.
bool SameRecording(const Recording& a, const Recording& b) {
    if (RecordingCheckedFrames(a) != RecordingCheckedFrames(b) || a.labVersion != b.labVersion || a.bossName != b.bossName ||
        !(a.bossDigest == b.bossDigest) || a.checkpointInterval != b.checkpointInterval || a.input != b.input ||
        a.valueBlocks != b.valueBlocks || a.checkpoints.size() != b.checkpoints.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.checkpoints.size(); ++i) {
        if (a.checkpoints[i].frame != b.checkpoints[i].frame || !(a.checkpoints[i].hashes == b.checkpoints[i].hashes)) {
            return false;
        }
    }
    return true;
}

void Check(const std::uint8_t* data, std::size_t size) {
    Recording recording;
    std::string error;
    if (!DecodeRecording(data, size, &recording, &error)) {
        if (error.empty()) fuzz::Fail("a refused recording gives no reason");
        if (error.find_first_of("\r\n") != std::string::npos) fuzz::Fail("the reason for a refusal is not one line");
        return;
    }
    const std::vector<std::uint8_t> again = EncodeRecording(recording);
    Recording reread;
    if (!DecodeRecording(again.data(), again.size(), &reread, &error)) {
        fuzz::Report("%s\n", error.c_str());
        fuzz::Fail("a recording written from one that was read is refused");
    }
    if (!SameRecording(recording, reread)) fuzz::Fail("a recording written and read back differs");

    // Every checkpoint's values, walked from the first: each block decodes,
    // or the walk stops at it with one line and goes no further.
    RecordingValueWalk walk;
    StateValues values;
    while (walk.next < recording.valueBlocks.size()) {
        const std::size_t index = walk.next;
        if (!WalkRecordingValues(recording, &walk, &values, &error)) {
            if (error.empty() || error.find_first_of("\r\n") != std::string::npos) {
                fuzz::Fail("checkpoint values that do not decode give no one-line reason");
            }
            if (walk.next != index) fuzz::Fail("a walk that failed moved on");
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(data, size);
    if (size < 8) return 0;
    std::vector<std::uint8_t> sealed(data, data + size);
    const std::uint64_t sum = XXH64(sealed.data(), size - 8, 0);
    for (int i = 0; i < 8; ++i) sealed[size - 8 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    Check(sealed.data(), sealed.size());
    return 0;
}
