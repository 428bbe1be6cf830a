#include "shot_pool.h"

#include "fixed_trig.h"
#include "geometry.h"

namespace quorvane {

bool FireShot(State& state, int centreX, int centreY, int vx, int vy) {
    for (Shot& shot : state.shots) {
        if (shot.active != 0) continue;
        shot.x = centreX - shot.width / 2;
        shot.y = centreY - shot.height / 2;
        shot.param = vx;
        shot.param2 = vy;
        shot.active = 1;
        return true;
    }
    return false;
}

bool FireShotAt(State& state, int centreX, int centreY, int angle, int speed) {
    return FireShot(state, centreX, centreY, ScaleByCos(speed, angle), ScaleBySin(speed, angle));
}

void MoveShots(State& state) {
    for (Shot& shot : state.shots) {
        if (shot.active == 0) continue;
        shot.x += shot.param;
        shot.y += shot.param2;
        if (IsWhollyOutsideField(shot)) shot.active = 0;
    }
}

}  // namespace quorvane
