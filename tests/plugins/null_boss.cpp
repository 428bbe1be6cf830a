// A plug-in whose DLL_Create makes no boss.
#include "plugin/boss_plugin.h"

Boss* DLL_Create(int*, int*) { return nullptr; }
char* DLL_GetGraphicPath() { return nullptr; }
char* DLL_GetShotGraphicPath() { return nullptr; }
void DLL_Update(Boss*, Player*) {}
void DLL_UpdateShot(Boss*, Player*) {}
void DLL_Destroy(Boss*) {}
