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

// A boss that leaves a null `shots` with a positive count would send hit
// testing and drawing through a null array. Its count is hidden (set to 0)
// from the end of DLL_UpdateShot until the plug-in is called again, so the
// rest of the frame sees no shots and the plug-in always finds its own value.
Boss* g_hiddenBoss = nullptr;
int g_hiddenCount = 0;

void RestoreHiddenCount(Boss* boss) {
    if (g_hiddenBoss != nullptr && g_hiddenBoss == boss) boss->shotCount = g_hiddenCount;
    g_hiddenBoss = nullptr;
    g_hiddenCount = 0;
}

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

void BossDispatchGuardShots(Boss* boss) {
    if (boss == nullptr || boss->shots != nullptr || boss->shotCount <= 0) return;
    g_frame.nullShots = true;
    g_frame.nullShotCount = boss->shotCount;
    g_hiddenBoss = boss;
    g_hiddenCount = boss->shotCount;
    boss->shotCount = 0;
}

void BossDispatchUse(const BossLibrary* library) {
    // A count hidden from the rest of the frame goes back to its boss, which
    // is still alive: bosses are destroyed through DLL_Destroy, which restores
    // it itself.
    RestoreHiddenCount(g_hiddenBoss);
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
    RestoreHiddenCount(boss);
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
    BossDispatchGuardShots(boss);
}

void DLL_Destroy(Boss* boss) {
    RestoreHiddenCount(boss);
    if (!g_library || !boss) return;
    RunningExport running("DLL_Destroy");
    g_library->destroy(boss);
}
