#include "lab/dodge/dodge_moves.h"

#include "sim/pad.h"
#include "sim/player_move.h"

// The dodge works on a lattice of half-speed steps; a full-speed step must
// be two of them.
static_assert(kPlayerSpeed == 2 * kPlayerSlowSpeed, "a full step is two half steps");

namespace {

constexpr std::uint8_t PadOf(int stepsX, int stepsY) {
    int pad = 0;
    if (stepsX < 0) pad |= PadLeft;
    if (stepsX > 0) pad |= PadRight;
    if (stepsY < 0) pad |= PadUp;
    if (stepsY > 0) pad |= PadDown;
    const int size = stepsX != 0 ? stepsX : stepsY;
    if (size == 1 || size == -1) pad |= PadSlow;
    return static_cast<std::uint8_t>(pad);
}

constexpr std::array<DodgeMove, kDodgeMoveCount> MakeMoves() {
    std::array<DodgeMove, kDodgeMoveCount> moves{};
    moves[0] = DodgeMove{0, 0, 0};
    int next = 1;
    for (int size = 1; size <= 2; ++size) {
        for (int uy = -1; uy <= 1; ++uy) {
            for (int ux = -1; ux <= 1; ++ux) {
                if (ux == 0 && uy == 0) continue;
                moves[next++] = DodgeMove{ux * size, uy * size, PadOf(ux * size, uy * size)};
            }
        }
    }
    return moves;
}

constexpr std::array<DodgeMove, kDodgeMoveCount> kMoves = MakeMoves();

// The bench's player record for a ship of this shape at (x, y), so moves,
// bounds and hit boxes are the bench's own.
Player PlayerAt(const PlayerShape& shape, int x, int y) {
    Player player{};
    player.x = x;
    player.y = y;
    player.width = shape.width;
    player.height = shape.height;
    player.hitWidth = shape.hitWidth;
    player.hitHeight = shape.hitHeight;
    return player;
}

}  // namespace

const std::array<DodgeMove, kDodgeMoveCount>& DodgeMoves() { return kMoves; }

int DodgeMoveIndex(int stepsX, int stepsY) {
    for (int i = 0; i < kDodgeMoveCount; ++i) {
        if (kMoves[i].stepsX == stepsX && kMoves[i].stepsY == stepsY) return i;
    }
    return -1;
}

std::uint8_t DodgePad(int move, bool fire) {
    return static_cast<std::uint8_t>(kMoves[move].pad | (fire ? PadFire : 0));
}

int DodgeMoveOfPad(std::uint8_t pad) {
    const auto bare = static_cast<std::uint8_t>(pad & ~PadFire);
    for (int i = 0; i < kDodgeMoveCount; ++i) {
        if (kMoves[i].pad == bare) return i;
    }
    return -1;
}

void StepPlayer(const PlayerShape& shape, int pad, int* x, int* y) {
    Player player = PlayerAt(shape, *x, *y);
    MovePlayerByPad(&player, pad);
    *x = player.x;
    *y = player.y;
}

bool PlayerInsidePlayfield(const PlayerShape& shape, int x, int y) {
    const Player player = PlayerAt(shape, x, y);
    return !IsOutOfArea(&player, kPlayfieldLeft, kPlayfieldTop, kPlayfieldRight, kPlayfieldBottom);
}

HitBox PlayerHitBox(const PlayerShape& shape, int x, int y) {
    const Player player = PlayerAt(shape, x, y);
    return GetHitBox(&player);
}
