// A plug-in whose boss says it has twelve shots but hands over no array:
// the bench must run on as if the boss had none, and say so once.
#include <cstdlib>

#include "plugin/boss_plugin.h"

Boss* DLL_Create(int* bossGraphic, int*) {
    Boss* boss = static_cast<Boss*>(std::calloc(1, sizeof(Boss)));
    if (boss == nullptr) return nullptr;
    boss->x = 200000;
    boss->y = 60000;
    boss->width = boss->height = 64000;
    boss->hitWidth = boss->hitHeight = 40000;
    boss->active = 1;
    boss->graphic = bossGraphic;
    boss->shots = nullptr;
    boss->shotCount = 12;
    return boss;
}
char* DLL_GetGraphicPath() { return const_cast<char*>("Image\\player.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image\\shot.png"); }
void DLL_Update(Boss*, Player*) {}
void DLL_UpdateShot(Boss*, Player*) {}
void DLL_Destroy(Boss* boss) { std::free(boss); }
