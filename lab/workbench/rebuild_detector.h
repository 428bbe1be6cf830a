// Noticing a new build of the boss file. A linker writes the library in
// several pieces, so a change is acted on only once the file has kept the
// same size and modification time for a while; a build that then fails to
// load is not tried again until the file changes once more.
#pragma once

#include <cstdint>

struct FileStamp {
    bool exists;
    std::int64_t size;
    std::int64_t mtimeNs;
};

bool SameStamp(const FileStamp& a, const FileStamp& b);

// stat() of the path; exists is false when it cannot be read.
FileStamp ReadFileStamp(const char* path);

// How long a changed file must stay unchanged before it is loaded.
inline constexpr int kBossFileSettleMs = 300;

struct RebuildDetector {
    FileStamp loaded;    // the file as it was when the running build was loaded
    FileStamp seen;      // the file at the last poll
    int unchangedMs;     // how long `seen` has held still
    FileStamp rejected;  // a build that did not load; skipped until it changes
    bool hasRejected;
};

RebuildDetector MakeRebuildDetector(const FileStamp& loaded);

enum class RebuildVerdict {
    kUnchanged,  // the running build is the file's current build
    kSettling,   // the file changed and may still be being written
    kReload,     // a new build has held still long enough: load it now
};

// One poll: `now` is the file's stamp, `elapsedMs` the time since the last poll.
RebuildVerdict PollRebuildDetector(RebuildDetector* detector, const FileStamp& now, int elapsedMs);

// Tell the detector how the reload it asked for went.
void MarkBossReloaded(RebuildDetector* detector, const FileStamp& loaded);
void MarkBossRejected(RebuildDetector* detector, const FileStamp& rejected);
