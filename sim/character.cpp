#include "sim/character.h"

#include <cstdlib>

// Records are plain, zero-filled blocks released by their pair; nothing here
// runs while frames run.

Shot* CreateShots(int width, int height, int hitWidth, int hitHeight, int* graphic, int count) {
    Shot* shots = static_cast<Shot*>(std::calloc(count > 0 ? count : 1, sizeof(Shot)));
    if (!shots) std::abort();  // start-up cannot go on without the pool
    for (int i = 0; i < count; ++i) {
        shots[i].width = width;
        shots[i].height = height;
        shots[i].hitWidth = hitWidth;
        shots[i].hitHeight = hitHeight;
        shots[i].graphic = graphic;
    }
    return shots;
}

void DestroyShots(Shot* shots) { std::free(shots); }

Player* CreateCharacter(int width, int height, int hitWidth, int hitHeight, int* graphic,
                        int shotWidth, int shotHeight, int shotHitWidth, int shotHitHeight,
                        int* shotGraphic, int shotCount) {
    Player* character = static_cast<Player*>(std::calloc(1, sizeof(Player)));
    if (!character) std::abort();
    character->width = width;
    character->height = height;
    character->hitWidth = hitWidth;
    character->hitHeight = hitHeight;
    character->graphic = graphic;
    character->shots =
        CreateShots(shotWidth, shotHeight, shotHitWidth, shotHitHeight, shotGraphic, shotCount);
    character->shotCount = shotCount;
    return character;
}

void DestroyCharacter(Player* character) {
    DestroyShots(character->shots);
    std::free(character);
}
