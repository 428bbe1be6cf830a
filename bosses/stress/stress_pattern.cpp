#include "stress_pattern.h"

#include <cmath>

namespace stress {

namespace {

constexpr int kFieldWidth = kPlayfieldRight - kPlayfieldLeft;
constexpr int kFieldHeight = kPlayfieldBottom - kPlayfieldTop;
constexpr double kTau = 6.283185307179586;

// The shot's top-left stays inside [low, low + span): one step is far
// shorter than the span, so a single add or subtract brings it back.
int Wrap(int value, int low, int span) {
    if (value < low) return value + span;
    if (value >= low + span) return value - span;
    return value;
}

}  // namespace

void LayOutRings(Shot* shots, int count, int* graphic, int centreX, int centreY) {
    for (int i = 0; i < count; ++i) {
        const int ring = i / kShotsPerRing;
        const int slot = i % kShotsPerRing;
        // Each ring is turned by a little more than the one before, so the
        // rings read as a spiral rather than one fat circle.
        const double angle = kTau * slot / kShotsPerRing + 0.37 * ring;
        const double radius = 8000.0 * (ring % 24);
        const double speed = 900.0 + 150.0 * (ring % 12);
        Shot& shot = shots[i];
        shot = Shot{};
        shot.width = kShotSize;
        shot.height = kShotSize;
        shot.hitWidth = kShotHitSize;
        shot.hitHeight = kShotHitSize;
        shot.graphic = graphic;
        shot.x = Wrap(centreX + static_cast<int>(radius * std::cos(angle)) - kShotSize / 2,
                      kPlayfieldLeft, kFieldWidth);
        shot.y = Wrap(centreY + static_cast<int>(radius * std::sin(angle)) - kShotSize / 2,
                      kPlayfieldTop, kFieldHeight);
        shot.param = static_cast<int>(speed * std::cos(angle));
        shot.param2 = static_cast<int>(speed * std::sin(angle));
        shot.active = 1;
    }
}

void MoveRings(Shot* shots, int count) {
    for (int i = 0; i < count; ++i) {
        Shot& shot = shots[i];
        shot.x = Wrap(shot.x + shot.param, kPlayfieldLeft, kFieldWidth);
        shot.y = Wrap(shot.y + shot.param2, kPlayfieldTop, kFieldHeight);
    }
}

}  // namespace stress
