#include "boss_hits.h"

#include "geometry.h"

namespace quorvane {

int TakeHits(State& state, Player* player) {
    if (player == nullptr || player->shots == nullptr) return 0;
    const Box bossBox = HitBoxOf(state.boss);
    int hits = 0;
    for (int i = 0; i < player->shotCount; ++i) {
        Shot& shot = player->shots[i];
        if (shot.active == 0 || !Overlaps(HitBoxOf(shot), bossBox)) continue;
        shot.active = 0;
        ++hits;
    }
    state.health -= hits;
    return hits;
}

}  // namespace quorvane
