#include "lab/dodge/player_probes.h"

#include "lab/dodge/dodge_moves.h"
#include "lab/engine/state_values.h"

namespace {

std::uint32_t Scramble(std::uint32_t v) {
    // A fixed mix (xorshift-multiply), so the wandering probe is the same
    // on every run and every machine.
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

int Toward(bool negative, int size) { return negative ? -size : size; }

}  // namespace

std::uint8_t ProbePad(int probe, int step, bool fire) {
    int move = kDodgeStillMove;
    switch (probe) {
        case 1:  // across and back at full speed, bouncing up and down
            move = DodgeMoveIndex(Toward((step / 48) % 2 == 0, 2), Toward((step / 20) % 2 != 0, 2));
            break;
        case 2:  // a new move every 6 frames
            move = static_cast<int>(Scramble(static_cast<std::uint32_t>(step / 6) + 0x9e3779b9u) % kDodgeMoveCount);
            break;
        case 3:  // half speed, on slower turns than probe 1
            move = DodgeMoveIndex(Toward((step / 90) % 2 != 0, 1), Toward((step / 35) % 2 == 0, 1));
            break;
        default: break;
    }
    return DodgePad(move, fire);
}

std::uint64_t PredictedPlayerHash(const Player& start, int x, int y) {
    StateValues values;
    values.groups[kGroupPlayer] = {x,      y,           start.width, start.height, start.hitWidth,
                                   start.hitHeight, start.active, start.param, start.shotCount};
    return HashStateValues(values).group[kGroupPlayer];
}
