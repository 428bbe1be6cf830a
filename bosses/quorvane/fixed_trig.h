// Fixed-point sine, cosine and arc tangent. The tables are worked out by the
// compiler, so per-frame code touches only integers and every machine steers
// the shots the same way.
//
// An angle is an int where 1024 is a full turn; 0 points right (+x) and 256
// points down (+y), since screen y grows downward. Sine and cosine are scaled
// by kTrigOne (16384 stands for 1.0).
#pragma once

#include <array>
#include <cstdint>

namespace quorvane {

constexpr int kAngleSteps = 1024;
constexpr int kQuarterTurn = kAngleSteps / 4;
constexpr int kTrigOne = 16384;

namespace trig_detail {

constexpr double kPi = 3.14159265358979323846;

// Taylor series on the first quarter turn only, where it converges fast;
// the other three quarters are mirrored from it.
constexpr double QuarterSine(double x) {
    double term = x;
    double sum = x;
    for (int n = 1; n < 14; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

constexpr std::array<int, kAngleSteps> MakeSineTable() {
    std::array<int, kQuarterTurn + 1> quarter{};
    for (int i = 0; i <= kQuarterTurn; ++i) {
        const double value = QuarterSine(kPi / 2.0 * i / kQuarterTurn) * kTrigOne;
        quarter[i] = static_cast<int>(value + 0.5);
    }
    std::array<int, kAngleSteps> table{};
    for (int i = 0; i < kAngleSteps; ++i) {
        const int q = i / kQuarterTurn;
        const int r = i % kQuarterTurn;
        switch (q) {
            case 0: table[i] = quarter[r]; break;
            case 1: table[i] = quarter[kQuarterTurn - r]; break;
            case 2: table[i] = -quarter[r]; break;
            default: table[i] = -quarter[kQuarterTurn - r]; break;
        }
    }
    return table;
}

}  // namespace trig_detail

constexpr std::array<int, kAngleSteps> kSineTable = trig_detail::MakeSineTable();

constexpr int Sin(int angle) { return kSineTable[angle & (kAngleSteps - 1)]; }
constexpr int Cos(int angle) { return Sin(angle + kQuarterTurn); }

// magnitude * sin(angle), truncated toward zero; 64-bit inside so large
// magnitudes cannot overflow.
constexpr int ScaleBySin(int magnitude, int angle) {
    return static_cast<int>(static_cast<std::int64_t>(magnitude) * Sin(angle) / kTrigOne);
}
constexpr int ScaleByCos(int magnitude, int angle) {
    return static_cast<int>(static_cast<std::int64_t>(magnitude) * Cos(angle) / kTrigOne);
}

namespace trig_detail {

constexpr int kRatioSteps = 256;

// For a ratio r / 256 in 0..1, the angle (0..128) whose tangent is nearest,
// read off the sine table itself so aim and flight agree.
constexpr std::array<int, kRatioSteps + 1> MakeArcTanTable() {
    std::array<int, kRatioSteps + 1> table{};
    for (int r = 0; r <= kRatioSteps; ++r) {
        int best = 0;
        std::int64_t bestError = -1;
        for (int a = 0; a <= kQuarterTurn / 2; ++a) {
            std::int64_t error = static_cast<std::int64_t>(Sin(a)) * kRatioSteps -
                                 static_cast<std::int64_t>(r) * Cos(a);
            if (error < 0) error = -error;
            if (bestError < 0 || error < bestError) {
                bestError = error;
                best = a;
            }
        }
        table[r] = best;
    }
    return table;
}

constexpr std::array<int, kRatioSteps + 1> kArcTanTable = MakeArcTanTable();

}  // namespace trig_detail

// The angle of the vector (dx, dy), 0..1023. The zero vector points down.
constexpr int ArcTan2(int dy, int dx) {
    if (dx == 0 && dy == 0) return kQuarterTurn;
    const std::int64_t ax = dx < 0 ? -static_cast<std::int64_t>(dx) : dx;
    const std::int64_t ay = dy < 0 ? -static_cast<std::int64_t>(dy) : dy;
    int a;
    if (ax >= ay) {
        a = trig_detail::kArcTanTable[ay * trig_detail::kRatioSteps / ax];
    } else {
        a = kQuarterTurn - trig_detail::kArcTanTable[ax * trig_detail::kRatioSteps / ay];
    }
    if (dx >= 0 && dy >= 0) return a;
    if (dx < 0 && dy >= 0) return 2 * kQuarterTurn - a;
    if (dx < 0) return 2 * kQuarterTurn + a;
    return (kAngleSteps - a) & (kAngleSteps - 1);
}

static_assert(Sin(0) == 0 && Sin(256) == kTrigOne && Sin(512) == 0 && Sin(768) == -kTrigOne);
static_assert(Sin(128) == 11585, "sin 45 degrees");
static_assert(Cos(0) == kTrigOne && Cos(-256) == 0);
static_assert(ArcTan2(0, 1) == 0 && ArcTan2(1, 0) == 256 && ArcTan2(0, -1) == 512 &&
              ArcTan2(-1, 0) == 768);
static_assert(ArcTan2(5, 5) == 128 && ArcTan2(-5, -5) == 640);

}  // namespace quorvane
