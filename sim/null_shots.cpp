#include "sim/null_shots.h"

#include <cstdio>

namespace {
NullShotsReporter g_reporter = nullptr;
bool g_seen = false;
}  // namespace

void SetNullShotsReporter(NullShotsReporter reporter) { g_reporter = reporter; }

void NoteNullShots(int shotCount) {
    if (g_seen) return;
    g_seen = true;
    if (g_reporter != nullptr) {
        g_reporter(shotCount);
    } else {
        std::fprintf(stderr,
                     "veldrake: the boss has shotCount %d but its shots array is null; its shots are "
                     "treated as none\n",
                     shotCount);
    }
}

bool NullShotsSeen() { return g_seen; }
void ResetNullShotsNote() { g_seen = false; }
