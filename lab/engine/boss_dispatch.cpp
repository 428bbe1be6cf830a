// The six DLL_ operations of the lab, forwarding to the loaded plug-in.
#include "lab/engine/boss_dispatch.h"

#include <chrono>

#include "lab/engine/boss_library.h"
#include "plugin/boss_plugin.h"

namespace {
const BossLibrary* g_library = nullptr;
BossDispatchFrame g_frame{};
long (*g_allocationCounter)() = nullptr;
const char* volatile g_runningExport = nullptr;

long Allocations() { return g_allocationCounter ? g_allocationCounter() : 0; }

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RunningExport {
    explicit RunningExport(const char* name) { g_runningExport = name; }
    ~RunningExport() { g_runningExport = nullptr; }
};
}  // namespace

void BossDispatchUse(const BossLibrary* library) {
    g_library = library;
    g_frame = BossDispatchFrame{};
}
const BossLibrary* BossDispatchCurrent() { return g_library; }
const BossDispatchFrame* BossDispatchLastFrame() { return &g_frame; }
void BossDispatchSetAllocationCounter(long (*counter)()) { g_allocationCounter = counter; }
bool BossDispatchCountsAllocations() { return g_allocationCounter != nullptr; }
const char* BossDispatchRunningExport() { return g_runningExport; }

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    if (!g_library) return nullptr;
    RunningExport running("DLL_Create");
    return g_library->create(bossGraphic, bossShotGraphic);
}

char* DLL_GetGraphicPath() {
    if (!g_library) return nullptr;
    RunningExport running("DLL_GetGraphicPath");
    return g_library->getGraphicPath();
}

char* DLL_GetShotGraphicPath() {
    if (!g_library) return nullptr;
    RunningExport running("DLL_GetShotGraphicPath");
    return g_library->getShotGraphicPath();
}

void DLL_Update(Boss* boss, Player* player) {
    g_frame = BossDispatchFrame{};
    if (!g_library || !boss) return;
    RunningExport running("DLL_Update");
    const long allocationsBefore = Allocations();
    const std::int64_t start = NowNs();
    g_library->update(boss, player);
    g_frame.updateNs = NowNs() - start;
    g_frame.updateAllocations = Allocations() - allocationsBefore;
}

void DLL_UpdateShot(Boss* boss, Player* player) {
    if (!g_library || !boss) return;
    RunningExport running("DLL_UpdateShot");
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
    RunningExport running("DLL_Destroy");
    g_library->destroy(boss);
}
