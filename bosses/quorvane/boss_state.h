// Everything Quorvane remembers lives in one State, allocated by DLL_Create
// and released by DLL_Destroy. The Boss record is its first member, so the
// Boss* the bench holds is the address of the whole state and no global
// survives from one boss to the next.
#pragma once

#include <cstddef>
#include <type_traits>

#include "boss_plugin.h"
#include "rng.h"

namespace quorvane {

constexpr int kShotCapacity = 512;
constexpr int kFullHealth = 500;

constexpr int kBossSize = 64000;
constexpr int kBossHitSize = 40000;
constexpr int kShotSize = 16000;
constexpr int kShotHitSize = 6000;

// Entering runs once per life; the four firing phases then loop in order.
enum class Phase : int { Entering, AimedVolleys, Rings, Spiral, Curtain };

struct State {
    Boss boss;
    Shot shots[kShotCapacity];  // each shot's velocity is in its param (x) and param2 (y)
    int health;
    Phase phase;
    int phaseFrame;    // frames spent in the current phase
    int pathAngle;     // where along its figure-eight the boss is
    int patternAngle;  // the turning angle a pattern carries from one volley to the next
    Xorshift32 rng;
};

static_assert(std::is_standard_layout_v<State>, "the Boss must stay the state's first member");
static_assert(offsetof(State, boss) == 0, "the Boss must stay the state's first member");

inline State& StateOf(Boss* boss) { return *reinterpret_cast<State*>(boss); }

// Fills a freshly allocated state: the boss above the playfield, about to
// enter, with full health and every shot out of play.
void SetUpState(State& state, int* bossGraphic, int* shotGraphic);

// A defeated boss begins its first phase again with full health; the image
// slots it was handed stay.
void RestartState(State& state);

}  // namespace quorvane
