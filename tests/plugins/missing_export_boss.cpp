// A plug-in that lacks DLL_UpdateShot: the bench must refuse to start.
#include "plugin/boss_plugin.h"

Boss* DLL_Create(int*, int*) { return nullptr; }
char* DLL_GetGraphicPath() { return nullptr; }
char* DLL_GetShotGraphicPath() { return nullptr; }
void DLL_Update(Boss*, Player*) {}
void DLL_Destroy(Boss*) {}
