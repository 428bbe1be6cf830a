// The boss's own random numbers: xorshift32 from a fixed seed, so the same
// player input gives the same fight on every machine and every run.
#pragma once

#include <cstdint>

namespace quorvane {

constexpr std::uint32_t kRngSeed = 0x2545F491u;

struct Xorshift32 {
    std::uint32_t state;
};

inline std::uint32_t NextRandom(Xorshift32& rng) {
    std::uint32_t x = rng.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng.state = x;
    return x;
}

// A value in 0 .. bound - 1; bound must be positive.
inline int RandomBelow(Xorshift32& rng, int bound) {
    return static_cast<int>(NextRandom(rng) % static_cast<std::uint32_t>(bound));
}

// A value in -spread .. spread.
inline int RandomSpread(Xorshift32& rng, int spread) {
    return RandomBelow(rng, 2 * spread + 1) - spread;
}

}  // namespace quorvane
