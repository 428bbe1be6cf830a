// The danger measure that guides the dodge search: how close the boss shots
// come to the player's hit box. A shot further than kDangerReach adds
// nothing; one closer adds more the closer it is, up to 1 for a shot that
// touches; an overlapping one (a hit) adds kDangerOfHit.
#pragma once

#include <cstddef>

#include "sim/entity.h"

constexpr int kDangerReach = 24000;  // milli-pixels of clearance that still count
constexpr double kDangerOfHit = 50.0;

// The gap between two boxes along the axis where they lie furthest apart:
// 0 when they touch, negative when they overlap (a hit).
long long BoxGap(const HitBox& a, const HitBox& b);

double FrameDanger(const HitBox& player, const HitBox* shots, std::size_t count);
