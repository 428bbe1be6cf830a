// A stand-in boss DLL for measuring the Windows bench (tools/wine_pacing_probe.sh):
// it passes every call on to the real boss, Quorvane.real.dll beside it, and
// notes the time of every DLL_Update, one a pass, in memory kept from the
// start. At DLL_Destroy it writes them to pass_times.txt in the current
// folder: the first line is the first pass's wall-clock time in
// microseconds since 1970, then one line a pass with microseconds since the
// first.
#include <windows.h>

#include <cstdio>

#include "boss_plugin.h"

namespace {

constexpr int kMaxPasses = 1 << 20;
LARGE_INTEGER g_times[kMaxPasses];
int g_passes = 0;
long long g_firstWallUs = 0;

Boss* (*g_create)(int*, int*);
char* (*g_graphicPath)();
char* (*g_shotGraphicPath)();
void (*g_update)(Boss*, Player*);
void (*g_updateShot)(Boss*, Player*);
void (*g_destroy)(Boss*);

template <class F>
void Bind(HMODULE real, const char* name, F* to) {
    *to = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(real, name)));
}

long long WallClockUs() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const long long ticks = (static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / 10 - 11644473600LL * 1000000LL;  // from 1601 to 1970
}

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    HMODULE real = LoadLibraryW(L"Quorvane.real.dll");
    if (real == nullptr) return nullptr;
    Bind(real, "_Z10DLL_CreatePiS_", &g_create);
    Bind(real, "_Z18DLL_GetGraphicPathv", &g_graphicPath);
    Bind(real, "_Z22DLL_GetShotGraphicPathv", &g_shotGraphicPath);
    Bind(real, "_Z10DLL_UpdateP4BossP6Player", &g_update);
    Bind(real, "_Z14DLL_UpdateShotP4BossP6Player", &g_updateShot);
    Bind(real, "_Z11DLL_DestroyP4Boss", &g_destroy);
    return g_create(bossGraphic, bossShotGraphic);
}

char* DLL_GetGraphicPath() { return g_graphicPath(); }
char* DLL_GetShotGraphicPath() { return g_shotGraphicPath(); }

void DLL_Update(Boss* boss, Player* player) {
    if (g_passes == 0) g_firstWallUs = WallClockUs();
    if (g_passes < kMaxPasses) QueryPerformanceCounter(&g_times[g_passes++]);
    g_update(boss, player);
}

void DLL_UpdateShot(Boss* boss, Player* player) { g_updateShot(boss, player); }

void DLL_Destroy(Boss* boss) {
    g_destroy(boss);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::FILE* out = std::fopen("pass_times.txt", "wb");
    if (out == nullptr) return;
    std::fprintf(out, "%lld\n", g_firstWallUs);
    for (int i = 0; i < g_passes; ++i) {
        std::fprintf(out, "%lld\n", (g_times[i].QuadPart - g_times[0].QuadPart) * 1000000LL / frequency.QuadPart);
    }
    std::fclose(out);
}
