// Plug-ins whose exports the lab must refuse, each with its own message:
//   LAB_EXPORTS_EXTERN_C      all six exported under plain C names
//   LAB_EXPORTS_WRONG_UPDATE  DLL_Update built with another parameter type
#ifdef LAB_EXPORTS_EXTERN_C
// Built as an author might who wrapped the exports in extern "C": the names
// lose the signature the lab binds by.
struct Boss;
struct Player;
extern "C" {
Boss* DLL_Create(int*, int*) { return nullptr; }
char* DLL_GetGraphicPath() { return nullptr; }
char* DLL_GetShotGraphicPath() { return nullptr; }
void DLL_Update(Boss*, Player*) {}
void DLL_UpdateShot(Boss*, Player*) {}
void DLL_Destroy(Boss*) {}
}
#else
#include "plugin/boss_plugin.h"

Boss* DLL_Create(int*, int*) { return nullptr; }
char* DLL_GetGraphicPath() { return nullptr; }
char* DLL_GetShotGraphicPath() { return nullptr; }
void DLL_Update(Boss*, int*) {}
void DLL_UpdateShot(Boss*, Player*) {}
void DLL_Destroy(Boss*) {}
#endif
