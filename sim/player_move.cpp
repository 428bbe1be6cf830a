#include "sim/player_move.h"

#include "kit/kit.h"
#include "sim/entity.h"
#include "sim/pad.h"

void MovePlayer(Player* player) { MovePlayerByPad(player, KitReadPad(kKitInputKeyboardAndPad1)); }

void MovePlayerByPad(Player* player, int pad) {
    const int oldX = player->x;
    const int oldY = player->y;
    const int speed = (pad & PadSlow) ? kPlayerSlowSpeed : kPlayerSpeed;

    // Later tests win: down over up, left over right.
    int dy = 0;
    if (pad & PadUp) dy = -speed;
    if (pad & PadDown) dy = speed;
    int dx = 0;
    if (pad & PadRight) dx = speed;
    if (pad & PadLeft) dx = -speed;

    MoveBy(player, dx, dy);

    // A step that would leave the playfield is refused on its own axis and
    // the old value restored, not clamped, so the other axis keeps its move.
    if (IsOutOfArea(player, kPlayfieldLeft, kPlayfieldTop, kPlayfieldRight, kPlayfieldBottom)) {
        if (player->x < kPlayfieldLeft || WrapAdd(player->x, player->width) > kPlayfieldRight) {
            player->x = oldX;
        }
        if (player->y < kPlayfieldTop || WrapAdd(player->y, player->height) > kPlayfieldBottom) {
            player->y = oldY;
        }
    }
}
