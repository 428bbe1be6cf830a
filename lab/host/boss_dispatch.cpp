// The six DLL_ operations of the lab, forwarding to the loaded plug-in.
#include "lab/host/boss_dispatch.h"

#include <chrono>

#include "lab/engine/boss_library.h"
#include "plugin/boss_plugin.h"

namespace {
const BossLibrary* g_library = nullptr;
BossDispatchFrame g_frame{};
long (*g_allocationCounter)() = nullptr;
const char* volatile g_runningExport = nullptr;
const BossDispatchObserver* g_observer = nullptr;

long Allocations() { return g_allocationCounter ? g_allocationCounter() : 0; }

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks an export as running for as long as it runs, and tells the
// observer (the plug-in host) when it begins and ends.
struct RunningExport {
    RunningExport(const char* name, int index, const Boss* boss = nullptr)
        : index_(index), boss_(boss) {
        g_runningExport = name;
        if (g_observer) g_observer->begin(index);
    }
    ~RunningExport() {
        g_runningExport = nullptr;
        if (g_observer) g_observer->end(index_, boss_);
    }
    int index_;
    const Boss* boss_;
};
}  // namespace

void SetBossDispatchLibrary(const BossLibrary* library) {
    g_library = library;
    g_frame = BossDispatchFrame{};
}
const BossLibrary* BossDispatchCurrent() { return g_library; }
const BossDispatchFrame* BossDispatchLastFrame() { return &g_frame; }
void SetBossDispatchAllocationCounter(long (*counter)()) { g_allocationCounter = counter; }
bool BossDispatchCountsAllocations() { return g_allocationCounter != nullptr; }
const char* BossDispatchRunningExport() { return g_runningExport; }
void SetBossDispatchObserver(const BossDispatchObserver* observer) { g_observer = observer; }

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    if (!g_library) return nullptr;
    RunningExport running("DLL_Create", 0);
    return g_library->create(bossGraphic, bossShotGraphic);
}

char* DLL_GetGraphicPath() {
    if (!g_library) return nullptr;
    RunningExport running("DLL_GetGraphicPath", 1);
    return g_library->getGraphicPath();
}

char* DLL_GetShotGraphicPath() {
    if (!g_library) return nullptr;
    RunningExport running("DLL_GetShotGraphicPath", 2);
    return g_library->getShotGraphicPath();
}

void DLL_Update(Boss* boss, Player* player) {
    g_frame = BossDispatchFrame{};
    if (!g_library || !boss) return;
    RunningExport running("DLL_Update", 3, boss);
    const long allocationsBefore = Allocations();
    const std::int64_t start = NowNs();
    g_library->update(boss, player);
    g_frame.updateNs = NowNs() - start;
    g_frame.updateAllocations = Allocations() - allocationsBefore;
}

void DLL_UpdateShot(Boss* boss, Player* player) {
    if (!g_library || !boss) return;
    RunningExport running("DLL_UpdateShot", 4, boss);
    const long allocationsBefore = Allocations();
    const std::int64_t start = NowNs();
    g_library->updateShot(boss, player);
    g_frame.updateShotNs = NowNs() - start;
    g_frame.updateShotAllocations = Allocations() - allocationsBefore;
    // The frame's walks read such a boss as having no shots; the figure is
    // kept for `check`.
    if (boss->shots == nullptr && boss->shotCount > 0) {
        g_frame.nullShots = true;
        g_frame.nullShotCount = boss->shotCount;
    }
}

void DLL_Destroy(Boss* boss) {
    if (!g_library || !boss) return;
    RunningExport running("DLL_Destroy", 5);
    g_library->destroy(boss);
}
