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

BossFileWatch MakeBossFileWatch(const FileStamp& loaded) {
    BossFileWatch watch{};
    watch.loaded = loaded;
    watch.seen = loaded;
    return watch;
}

WatchVerdict PollBossFile(BossFileWatch* watch, const FileStamp& now, int elapsedMs) {
    if (!SameStamp(now, watch->seen)) {
        watch->seen = now;
        watch->unchangedMs = 0;
    } else {
        watch->unchangedMs += elapsedMs;
    }
    // A file that is gone (mid-copy, or a rebuild that removes it first) is
    // waited for; the running copy is private and goes on.
    if (!now.exists || SameStamp(now, watch->loaded)) return WatchVerdict::Unchanged;
    if (watch->hasRejected && SameStamp(now, watch->rejected)) return WatchVerdict::Unchanged;
    if (watch->unchangedMs < kBossFileSettleMs) return WatchVerdict::Settling;
    return WatchVerdict::Reload;
}

void MarkBossReloaded(BossFileWatch* watch, const FileStamp& loaded) {
    watch->loaded = loaded;
    watch->hasRejected = false;
}

void MarkBossRejected(BossFileWatch* watch, const FileStamp& rejected) {
    watch->rejected = rejected;
    watch->hasRejected = true;
}
