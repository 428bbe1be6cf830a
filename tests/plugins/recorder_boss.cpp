#include "tests/plugins/recorder_boss.h"

#include <cstdlib>

namespace {
RecorderSetup g_setup;
std::vector<std::string> g_calls;
RecorderCreateArgs g_created;
Boss* g_boss = nullptr;

void Record(const char* name, Boss* boss, Player* player) {
    g_calls.emplace_back(name);
    if (g_setup.onCall) g_setup.onCall(name, boss, player);
}
}  // namespace

void RecorderReset(const RecorderSetup& setup) {
    g_setup = setup;
    g_calls.clear();
    g_created = RecorderCreateArgs{};
    g_boss = nullptr;
}

const std::vector<std::string>& RecorderCalls() { return g_calls; }
const RecorderCreateArgs& RecorderCreated() { return g_created; }
Boss* RecorderBoss() { return g_boss; }

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    g_created = RecorderCreateArgs{bossGraphic, bossShotGraphic, *bossGraphic, *bossShotGraphic};
    Record("create", nullptr, nullptr);
    if (g_setup.makeNoBoss) return nullptr;
    Boss* boss = static_cast<Boss*>(std::calloc(1, sizeof(Boss)));
    boss->x = 200000;
    boss->y = 60000;
    boss->width = 64000;
    boss->height = 64000;
    boss->hitWidth = 48000;
    boss->hitHeight = 48000;
    boss->active = 1;
    boss->graphic = bossGraphic;
    boss->shotCount = g_setup.shotCount;
    if (!g_setup.nullShots && g_setup.shotCount > 0) {
        boss->shots = static_cast<Shot*>(std::calloc(g_setup.shotCount, sizeof(Shot)));
        for (int i = 0; i < g_setup.shotCount; ++i) {
            Shot& s = boss->shots[i];
            s.width = s.height = 16000;
            s.hitWidth = s.hitHeight = 8000;
            s.graphic = bossShotGraphic;
        }
    }
    g_boss = boss;
    return boss;
}

char* DLL_GetGraphicPath() {
    Record("graphic_path", nullptr, nullptr);
    return const_cast<char*>(g_setup.graphicPath);
}

char* DLL_GetShotGraphicPath() {
    Record("shot_graphic_path", nullptr, nullptr);
    return const_cast<char*>(g_setup.shotGraphicPath);
}

void DLL_Update(Boss* boss, Player* player) { Record("update", boss, player); }
void DLL_UpdateShot(Boss* boss, Player* player) { Record("update_shot", boss, player); }

void DLL_Destroy(Boss* boss) {
    Record("destroy", boss, nullptr);
    if (boss) std::free(boss->shots);
    std::free(boss);
    if (boss == g_boss) g_boss = nullptr;
}
