// libFuzzer on the recording reader: any bytes must give a recording or one
// line of error, and the checkpoint values of a recording that reads must
// decode or fail cleanly. Build with -DVELDRAKE_FUZZ=ON and clang:
//
//   CXX=clang++ CC=clang cmake -S . -B build-fuzz -DVELDRAKE_FUZZ=ON -DVELDRAKE_TESTS=OFF
//   cmake --build build-fuzz --target recording_fuzzer
//   build-fuzz/recording_fuzzer -max_total_time=60 bosses/template/recordings/
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lab/engine/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Recording recording;
    std::string error;
    if (!DecodeRecording(data, size, &recording, &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    StateSnapshot snapshot;
    for (std::size_t i = 0; i < recording.snapshotBlocks.size(); ++i) {
        RecordingSnapshotAt(recording, i, &snapshot, &error);
    }
    return 0;
}
