// The smallest complete boss: it sways across the top of the playfield,
// drops a shot towards the player every half second, and counts the player's
// shots that hit it in its param (shown on the bench's info panel).
//
// Redraw Image/template_boss.png and Image/template_shot.png, and grow it
// from here.
#include <new>

#include "boss_plugin.h"

namespace {

// Positions and sizes are milli-pixels: 1000 to a screen pixel.
constexpr int kShotCount = 64;

// Everything the boss remembers, in one block made by DLL_Create. The Boss
// comes first, so the Boss* the bench hands back leads straight to it; keep
// no state in globals, or a second run starts where the first left off.
struct State {
    Boss boss;
    Shot shots[kShotCount];
    int frame;
    int dx;
};

State& StateOf(Boss* boss) { return *reinterpret_cast<State*>(boss); }

// The bench's hit box: hitWidth by hitHeight, centred on the sprite.
template <class E> bool HitBoxesOverlap(const E& a, const Shot& b) {
    const int aLeft = a.x + (a.width - a.hitWidth) / 2, aRight = a.x + (a.width + a.hitWidth) / 2;
    const int aTop = a.y + (a.height - a.hitHeight) / 2, aBottom = a.y + (a.height + a.hitHeight) / 2;
    const int bLeft = b.x + (b.width - b.hitWidth) / 2, bRight = b.x + (b.width + b.hitWidth) / 2;
    const int bTop = b.y + (b.height - b.hitHeight) / 2, bBottom = b.y + (b.height + b.hitHeight) / 2;
    return aLeft < bRight && bLeft < aRight && aTop < bBottom && bTop < aBottom;
}

void Fire(State& s, const Player* player) {
    for (Shot& shot : s.shots) {
        if (shot.active != 0) continue;
        shot.x = s.boss.x + s.boss.width / 2 - shot.width / 2;
        shot.y = s.boss.y + s.boss.height - shot.height;
        shot.param = 0;  // x velocity, milli-pixels a frame
        if (player != nullptr) shot.param = (player->x + player->width / 2 - s.boss.x - s.boss.width / 2) / 120;
        shot.param2 = 3000;  // y velocity
        shot.active = 1;
        return;
    }
}

}  // namespace

Boss* DLL_Create(int* bossGraphic, int* bossShotGraphic) {
    // Allocate everything here, once; nothing may be allocated while frames run.
    State* s = new (std::nothrow) State{};
    if (s == nullptr) return nullptr;
    s->boss.x = (kPlayfieldLeft + kPlayfieldRight) / 2 - 32000;
    s->boss.y = 48000;
    s->boss.width = s->boss.height = 64000;
    s->boss.hitWidth = s->boss.hitHeight = 40000;
    s->boss.active = 1;
    // Keep the slot addresses, not the values: the images load after this.
    s->boss.graphic = bossGraphic;
    s->boss.shots = s->shots;
    s->boss.shotCount = kShotCount;
    for (Shot& shot : s->shots) {
        shot.width = shot.height = 16000;
        shot.hitWidth = shot.hitHeight = 6000;
        shot.graphic = bossShotGraphic;
    }
    s->dx = 1500;
    return &s->boss;
}

// Relative to the folder the bench runs in; a backslash reads as '/'.
char* DLL_GetGraphicPath(void) { return const_cast<char*>("Image/template_boss.png"); }
char* DLL_GetShotGraphicPath(void) { return const_cast<char*>("Image/template_shot.png"); }

void DLL_Update(Boss* boss, Player* player) {
    if (boss == nullptr) return;
    State& s = StateOf(boss);
    boss->x += s.dx;
    if (boss->x < kPlayfieldLeft + 16000 || boss->x + boss->width > kPlayfieldRight - 16000) s.dx = -s.dx;

    // Answer hits here: a player shot that overlaps leaves play and counts.
    if (player != nullptr && player->shots != nullptr) {
        for (int i = 0; i < player->shotCount; ++i) {
            Shot& shot = player->shots[i];
            if (shot.active != 0 && HitBoxesOverlap(*boss, shot)) {
                shot.active = 0;
                ++boss->param;
            }
        }
    }
    if (++s.frame % 30 == 0) Fire(s, player);
}

void DLL_UpdateShot(Boss* boss, Player*) {
    if (boss == nullptr) return;
    for (Shot& shot : StateOf(boss).shots) {
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        // Out of play once wholly outside the playfield, so the slot is free again.
        if (shot.x + shot.width < kPlayfieldLeft || shot.y + shot.height < kPlayfieldTop ||
            shot.x > kPlayfieldRight || shot.y > kPlayfieldBottom) {
            shot.active = 0;
        }
    }
}

// Called after the player is gone: release the boss, touch nothing else.
void DLL_Destroy(Boss* boss) {
    if (boss != nullptr) delete &StateOf(boss);
}
