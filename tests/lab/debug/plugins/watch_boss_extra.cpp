// A second source file of the watch test boss, with a file-local variable of
// the same name as one in watch_boss.cpp: the Watch tells them apart by file.
namespace {
int g_local = 300;
}

int WatchBossExtraTick() { return g_local += 3; }
int WatchBossExtraLocal() { return g_local; }
