// A boss with its own state of every kind the Watch reads, and an export that
// reports that state as the boss itself sees it, so the tests can check the
// values read from outside frame by frame. Built with -g at -O0 and -O2, and
// without debug information.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>  // brings std::__ioinit, a library internal the listing leaves out
#include <vector>

#include "plugin/boss_plugin.h"
#include "watch_boss_truth.h"

enum class Phase { Opening, Barrage, Frenzy };

struct Pool {
    int live;
    Shot shots[8];
    static int created;
};
int Pool::created = 0;

struct Entity {
    int hp;
};
struct Turret : Entity {
    int reload;
    union {
        int charge;
        float heat;
    };
};

struct Flags {
    unsigned armed : 1;
    signed level : 4;
    unsigned mode : 3;
};

namespace quorvane {
struct State {
    Phase phase;
    int timer;
    float speed;
    double angle;
};
State g_state;
}  // namespace quorvane

namespace {
int hidden = 5;  // an anonymous namespace's: listed as plain "hidden"
int g_local = 7;  // watch_boss_extra.cpp has one too
}

int WatchBossExtraTick();
int WatchBossExtraLocal();

int g_frames;
float g_speed = 1.5f;
double g_angle;
long double g_precise = 1.25L;
bool g_enraged;
char g_grade = 'A';
unsigned char g_byte = 200;
short g_short = -300;
long long g_big = -5000000000LL;
std::uint64_t g_huge = 18000000000000000000ULL;
Phase phase;
Pool pool;
Turret g_turret;
Flags g_flags;
char g_name[16] = "quorvane";
int g_grid[3][4];
Boss* g_boss;         // a pointer to a live struct
int* g_freed;         // a pointer into memory given back to the system
int* g_null;
int& g_framesRef = g_frames;
std::vector<int> g_history;

// advance false only looks, for the report below.
__attribute__((noinline)) int Sweep(bool advance) {
    static int angle = 10;
    if (advance) angle += 7;
    return angle;
}

// Overloads, each with a static of the same name. A step of 0 (or -1.0f)
// only looks.
__attribute__((noinline)) int Tick(int step) {
    static int calls;
    return calls += step;
}
__attribute__((noinline)) int Tick(float step) {
    static int calls;
    return calls += static_cast<int>(step) + 1;
}

Boss* DLL_Create(int* bossGraphic, int*) {
    g_boss = static_cast<Boss*>(std::calloc(1, sizeof(Boss)));
    g_boss->graphic = bossGraphic;
    g_boss->active = 1;
    // A page the boss can no longer reach reads as unreadable from outside;
    // heap memory that free() keeps mapped cannot be told from live memory.
    // The page stays reserved with no access rather than unmapped: an
    // unmapped address is soon handed to the next mmap (the sanitizers' own
    // allocations take it within a few frames), and would read as live.
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_freed = static_cast<int*>(page) + 3;
    mprotect(page, 4096, PROT_NONE);
    ++Pool::created;
    g_history.push_back(-1);
    return g_boss;
}

char* DLL_GetGraphicPath() { return const_cast<char*>("Image/boss.png"); }
char* DLL_GetShotGraphicPath() { return const_cast<char*>("Image/shot.png"); }

void DLL_Update(Boss* boss, Player*) {
    ++g_frames;
    g_speed *= -1.25f;
    g_angle = g_frames * 0.1;
    g_precise += 0.5L;
    g_enraged = g_frames % 3 == 0;
    g_grade = static_cast<char>('A' + g_frames % 5);
    g_byte = static_cast<unsigned char>(g_byte + 13);
    g_short = static_cast<short>(g_short - 1000);
    g_big -= 7;
    g_huge += 3;
    phase = static_cast<Phase>(g_frames / 4 % 3);
    quorvane::g_state.phase = static_cast<Phase>((g_frames + 1) % 3);
    quorvane::g_state.timer = 100 - g_frames;
    quorvane::g_state.speed = g_frames * 0.25f;
    quorvane::g_state.angle = -g_frames / 3.0;
    pool.live = g_frames % 8;
    pool.shots[3].x = g_frames * 1000;
    pool.shots[7].y = -g_frames;
    g_turret.hp = 50 - g_frames;
    g_turret.reload = g_frames % 4;
    g_turret.charge = g_frames * 2;
    g_flags.armed = g_frames & 1;
    g_flags.level = static_cast<signed>(g_frames % 16) - 8;
    g_flags.mode = g_frames % 8;
    g_name[0] = static_cast<char>('a' + g_frames % 26);
    g_grid[2][3] = g_frames * g_frames;
    g_history.push_back(g_frames);
    boss->param = Sweep(true);
    boss->x = Tick(g_frames) + Tick(0.5f);
    hidden += 2;
    g_local -= 1;
    WatchBossExtraTick();
}

void DLL_UpdateShot(Boss*, Player*) {}

void DLL_Destroy(Boss* boss) {
    std::free(boss);
    g_boss = nullptr;
}

namespace {

void Report(WatchTruth* out, int* count, const char* expression, double number, const char* text) {
    out[*count].expression = expression;
    out[*count].number = number;
    std::snprintf(out[*count].text, sizeof out[*count].text, "%s", text ? text : "");
    ++*count;
}

const char* PhaseName(Phase value) {
    static char text[32];
    static const char* const names[] = {"Opening", "Barrage", "Frenzy"};
    std::snprintf(text, sizeof text, "%s (%d)", names[static_cast<int>(value)], static_cast<int>(value));
    return text;
}

}  // namespace

// The boss's state as it sees it: each watch expression with its value, and
// where the text is not simply the number, the text the Watch should show.
extern "C" __attribute__((visibility("default"))) int WatchBossTruth(WatchTruth* out) {
    int n = 0;
    char text[64];
    Report(out, &n, "g_frames", g_frames, nullptr);
    Report(out, &n, "g_framesRef", g_framesRef, nullptr);
    Report(out, &n, "g_speed", g_speed, nullptr);
    Report(out, &n, "g_angle", g_angle, nullptr);
    Report(out, &n, "g_precise", static_cast<double>(g_precise), nullptr);
    Report(out, &n, "g_enraged", g_enraged, g_enraged ? "true" : "false");
    std::snprintf(text, sizeof text, "%d '%c'", g_grade, g_grade);
    Report(out, &n, "g_grade", g_grade, text);
    Report(out, &n, "g_byte", g_byte, nullptr);
    Report(out, &n, "g_short", g_short, nullptr);
    Report(out, &n, "g_big", static_cast<double>(g_big), nullptr);
    Report(out, &n, "g_huge", static_cast<double>(g_huge), nullptr);
    Report(out, &n, "phase", static_cast<int>(phase), PhaseName(phase));
    Report(out, &n, "quorvane::g_state.phase", static_cast<int>(quorvane::g_state.phase),
           PhaseName(quorvane::g_state.phase));
    Report(out, &n, "quorvane::g_state.timer", quorvane::g_state.timer, nullptr);
    Report(out, &n, "quorvane::g_state.speed", quorvane::g_state.speed, nullptr);
    Report(out, &n, "quorvane::g_state.angle", quorvane::g_state.angle, nullptr);
    Report(out, &n, "pool.live", pool.live, nullptr);
    Report(out, &n, "pool.shots[3].x", pool.shots[3].x, nullptr);
    Report(out, &n, "pool.shots[7].y", pool.shots[7].y, nullptr);
    Report(out, &n, "Pool::created", Pool::created, nullptr);
    Report(out, &n, "g_turret.hp", g_turret.hp, nullptr);
    Report(out, &n, "g_turret.reload", g_turret.reload, nullptr);
    Report(out, &n, "g_turret.charge", g_turret.charge, nullptr);
    Report(out, &n, "g_flags.armed", g_flags.armed, nullptr);
    Report(out, &n, "g_flags.level", g_flags.level, nullptr);
    Report(out, &n, "g_flags.mode", g_flags.mode, nullptr);
    std::snprintf(text, sizeof text, "\"%s\"", g_name);
    Report(out, &n, "g_name", 0, text);
    Report(out, &n, "g_name[0]", g_name[0], nullptr);
    Report(out, &n, "g_grid[2][3]", g_grid[2][3], nullptr);
    Report(out, &n, "g_boss->param", g_boss->param, nullptr);
    Report(out, &n, "g_boss->x", g_boss->x, nullptr);
    Report(out, &n, "g_boss[0].active", g_boss->active, nullptr);
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(g_boss)));
    Report(out, &n, "g_boss", 0, text);
    Report(out, &n, "Sweep()::angle", Sweep(false), nullptr);
    Report(out, &n, "Tick(int)::calls", Tick(0), nullptr);
    Report(out, &n, "Tick(float)::calls", Tick(-1.0f), nullptr);
    Report(out, &n, "hidden", hidden, nullptr);
    Report(out, &n, "'watch_boss.cpp'::g_local", g_local, nullptr);
    Report(out, &n, "'watch_boss_extra.cpp'::g_local", WatchBossExtraLocal(), nullptr);
    Report(out, &n, "g_history._M_impl._M_start[0]", g_history.front(), nullptr);
    return n;
}
