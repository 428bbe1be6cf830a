// A boss made to load the bench: it keeps a chosen number of bullets in
// play for the whole run, so the frame step's cost at that count can be
// measured. The count comes from VELDRAKE_STRESS_SHOTS when the boss is
// made; the bench itself has no such knob.
#include <cerrno>
#include <cstdlib>
#include <new>

#include "boss_plugin.h"
#include "stress_pattern.h"

namespace {

constexpr int kDefaultShots = 4096;
constexpr int kMaxShots = 131072;  // room for 100,000 and more

constexpr int kBossSize = 64000;
constexpr int kBossHitSize = 40000;
constexpr int kBossY = 48000;
constexpr int kBossSpeed = 1000;  // milli-pixels a frame, to and fro

// The Boss is the first member, so the Boss* the bench hands back is the
// whole state.
struct StressState {
    Boss boss;
    int direction;
};

// Unset, empty, not a number or trailing junk: the default. Out of range:
// the nearest end.
int ShotCountFromEnvironment() {
    const char* text = std::getenv("VELDRAKE_STRESS_SHOTS");
    if (text == nullptr || *text == '\0') return kDefaultShots;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return kDefaultShots;
    if (errno == ERANGE) return value < 0 ? 1 : kMaxShots;
    if (value < 1) return 1;
    if (value > kMaxShots) return kMaxShots;
    return static_cast<int>(value);
}

StressState* StateOf(Boss* boss) { return reinterpret_cast<StressState*>(boss); }

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    const int count = ShotCountFromEnvironment();
    StressState* state = new (std::nothrow) StressState{};
    Shot* shots = new (std::nothrow) Shot[count];
    if (state == nullptr || shots == nullptr) {
        delete state;
        delete[] shots;
        return nullptr;
    }
    Boss& boss = state->boss;
    boss.width = kBossSize;
    boss.height = kBossSize;
    boss.hitWidth = kBossHitSize;
    boss.hitHeight = kBossHitSize;
    boss.x = (kPlayfieldLeft + kPlayfieldRight - kBossSize) / 2;
    boss.y = kBossY;
    boss.active = 1;
    boss.graphic = bossGraphic;
    boss.shots = shots;
    boss.shotCount = count;
    boss.param = count;  // the panel shows how many bullets are flying
    state->direction = 1;
    stress::LayOutRings(shots, count, bossShotGraphic, boss.x + kBossSize / 2,
                        boss.y + kBossSize / 2);
    return &boss;
}

// The sample boss's images, laid out in the same run folder.
char* DLL_GetGraphicPath(void) { return const_cast<char*>("Image\\quorvane_boss.png"); }
char* DLL_GetShotGraphicPath(void) { return const_cast<char*>("Image\\quorvane_shot.png"); }

void DLL_Update(Boss* boss, Player*) {
    if (boss == nullptr) return;
    StressState* state = StateOf(boss);
    boss->x += state->direction * kBossSpeed;
    if (boss->x <= kPlayfieldLeft || boss->x + kBossSize >= kPlayfieldRight) {
        state->direction = -state->direction;
    }
}

void DLL_UpdateShot(Boss* boss, Player*) {
    if (boss == nullptr) return;
    stress::MoveRings(boss->shots, boss->shotCount);
}

void DLL_Destroy(Boss* boss) {
    if (boss == nullptr) return;
    delete[] boss->shots;
    delete StateOf(boss);
}
