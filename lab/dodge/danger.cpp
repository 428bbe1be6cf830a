#include "lab/dodge/danger.h"

#include <algorithm>
#include <iterator>

long long BoxGap(const HitBox& a, const HitBox& b) {
    const long long gaps[] = {
        static_cast<long long>(b.left) - a.right,
        static_cast<long long>(a.left) - b.right,
        static_cast<long long>(b.top) - a.bottom,
        static_cast<long long>(a.top) - b.bottom,
    };
    return *std::max_element(std::begin(gaps), std::end(gaps));
}

double FrameDanger(const HitBox& player, const HitBox* shots, std::size_t count) {
    double danger = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const long long gap = BoxGap(player, shots[i]);
        if (gap < 0) {
            danger += kDangerOfHit;
        } else if (gap < kDangerReach) {
            // Squared, so a shot grazing the player weighs far more than
            // several that pass at a distance.
            const double closeness = static_cast<double>(kDangerReach - gap) / kDangerReach;
            danger += closeness * closeness;
        }
    }
    return danger;
}
