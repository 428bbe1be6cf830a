#include "lab/workbench/rebuild_detector.h"

#include <sys/stat.h>

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.size == b.size && a.mtimeNs == b.mtimeNs;
}

FileStamp ReadFileStamp(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) return FileStamp{false, 0, 0};
    return FileStamp{true, static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                         info.st_mtim.tv_nsec};
}

RebuildDetector MakeRebuildDetector(const FileStamp& loaded) {
    RebuildDetector detector{};
    detector.loaded = loaded;
    detector.seen = loaded;
    return detector;
}

RebuildVerdict PollRebuildDetector(RebuildDetector* detector, const FileStamp& now, int elapsedMs) {
    if (!SameStamp(now, detector->seen)) {
        detector->seen = now;
        detector->unchangedMs = 0;
    } else {
        detector->unchangedMs += elapsedMs;
    }
    // A file that is gone (mid-copy, or a rebuild that removes it first) is
    // waited for; the running build is private and goes on.
    if (!now.exists || SameStamp(now, detector->loaded)) return RebuildVerdict::kUnchanged;
    if (detector->hasRejected && SameStamp(now, detector->rejected)) return RebuildVerdict::kUnchanged;
    if (detector->unchangedMs < kBossFileSettleMs) return RebuildVerdict::kSettling;
    return RebuildVerdict::kReload;
}

void MarkBossReloaded(RebuildDetector* detector, const FileStamp& loaded) {
    detector->loaded = loaded;
    detector->hasRejected = false;
}

void MarkBossRejected(RebuildDetector* detector, const FileStamp& rejected) {
    detector->rejected = rejected;
    detector->hasRejected = true;
}
