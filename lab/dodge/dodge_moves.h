// The player's moves as the dodge makes them: the bench's eight directions
// and still, each at full or half speed, one pad a frame. A move is always
// what MovePlayerByPad does with its pad, edges refused axis by axis.
#pragma once

#include <array>
#include <cstdint>

#include "plugin/boss_plugin.h"
#include "sim/entity.h"

// The player record's fields that its moves and its hits depend on.
struct PlayerShape {
    int width;
    int height;
    int hitWidth;
    int hitHeight;
};

// One move in half-speed steps on each axis (-2 to 2), and the pad that
// makes it without fire.
struct DodgeMove {
    int stepsX;
    int stepsY;
    std::uint8_t pad;
};

constexpr int kDodgeMoveCount = 17;
constexpr int kDodgeStillMove = 0;

// Still first, then the eight half-speed moves, then the eight full-speed
// ones: the order every tie between moves is settled in.
const std::array<DodgeMove, kDodgeMoveCount>& DodgeMoves();

// The move of these steps, or -1 when no pad makes it.
int DodgeMoveIndex(int stepsX, int stepsY);

std::uint8_t DodgePad(int move, bool fire);
// The move a pad of DodgePad makes (fire aside), -1 for another pad.
int DodgeMoveOfPad(std::uint8_t pad);

// Where the bench puts a player of this shape standing at (*x, *y) after a
// frame on `pad`.
void StepPlayer(const PlayerShape& shape, int pad, int* x, int* y);

// The whole sprite inside the playfield (edges on the line are inside).
bool PlayerInsidePlayfield(const PlayerShape& shape, int x, int y);

// The player's hit box at (x, y), worked out as the bench's hit test does.
HitBox PlayerHitBox(const PlayerShape& shape, int x, int y);
