#include "patterns.h"

#include "fixed_trig.h"
#include "geometry.h"
#include "rng.h"
#include "shot_pool.h"

namespace quorvane {

namespace {

// The last frames of every phase fire nothing.
constexpr int kLullFrames = 45;

// Aimed volleys: every 40 frames a burst of three five-shot fans, six frames
// apart, at where the player was when the burst began.
constexpr int kVolleyEvery = 40;
constexpr int kVolleyGap = 6;
constexpr int kVolleysPerBurst = 3;
constexpr int kFanShots = 5;
constexpr int kFanSpread = 26;  // angle steps between neighbouring shots
constexpr int kAimJitter = 6;
constexpr int kVolleySpeed = 4200;

// Rings: every 30 frames a ring of 20, turned by a random angle.
constexpr int kRingEvery = 30;
constexpr int kRingShots = 20;
constexpr int kRingSpeed = 2400;

// Spiral: four arms, one shot each every 3 frames, turning one way for the
// first half of the phase and back the other way for the second.
constexpr int kSpiralEvery = 3;
constexpr int kSpiralArms = 4;
constexpr int kSpiralTurn = 11;
constexpr int kSpiralSpeed = 3000;

// Curtain: every 12 frames a row across the playfield at the ship's nose,
// falling straight down, with a random two-shot gap to slip through.
constexpr int kCurtainEvery = 12;
constexpr int kCurtainColumns = 12;
constexpr int kCurtainPitch = 32000;
constexpr int kCurtainGap = 2;
constexpr int kCurtainSpeed = 1700;

struct PhaseInfo {
    Phase phase;
    int length;
    Phase next;
};

constexpr PhaseInfo kPhases[] = {
    {Phase::AimedVolleys, 270, Phase::Rings},
    {Phase::Rings, 270, Phase::Spiral},
    {Phase::Spiral, 330, Phase::Curtain},
    {Phase::Curtain, 300, Phase::AimedVolleys},
};

const PhaseInfo* FindPhase(Phase phase) {
    for (const PhaseInfo& info : kPhases) {
        if (info.phase == phase) return &info;
    }
    return nullptr;
}

// Shots leave from the ship's nose, near the bottom of its sprite.
int MuzzleX(const State& s) { return CentreX(s.boss); }
int MuzzleY(const State& s) { return s.boss.y + s.boss.height * 3 / 4; }

void FireAimedVolleys(State& s, const Player* player, int frame) {
    const int inBurst = frame % kVolleyEvery;
    if (inBurst % kVolleyGap != 0 || inBurst / kVolleyGap >= kVolleysPerBurst) return;
    if (inBurst == 0) {
        int aim = kQuarterTurn;
        if (player != nullptr) {
            aim = ArcTan2(CentreY(*player) - MuzzleY(s), CentreX(*player) - MuzzleX(s));
        }
        s.patternAngle = aim + RandomSpread(s.rng, kAimJitter);
    }
    const int first = s.patternAngle - kFanSpread * (kFanShots - 1) / 2;
    for (int i = 0; i < kFanShots; ++i) {
        FireShotAt(s, MuzzleX(s), MuzzleY(s), first + i * kFanSpread, kVolleySpeed);
    }
}

void FireRings(State& s, int frame) {
    if (frame % kRingEvery != 0) return;
    const int turn = RandomBelow(s.rng, kAngleSteps);
    for (int i = 0; i < kRingShots; ++i) {
        FireShotAt(s, MuzzleX(s), MuzzleY(s), turn + i * kAngleSteps / kRingShots, kRingSpeed);
    }
}

void FireSpiral(State& s, int frame, int length) {
    if (frame % kSpiralEvery != 0) return;
    const bool firstHalf = frame < (length - kLullFrames) / 2;
    s.patternAngle += firstHalf ? kSpiralTurn : -kSpiralTurn;
    for (int arm = 0; arm < kSpiralArms; ++arm) {
        FireShotAt(s, MuzzleX(s), MuzzleY(s), s.patternAngle + arm * kAngleSteps / kSpiralArms,
                   kSpiralSpeed);
    }
}

void FireCurtain(State& s, int frame) {
    if (frame % kCurtainEvery != 0) return;
    // Every other row is shifted half a pitch, so the rows interleave.
    const int shift = (frame / kCurtainEvery) % 2 == 0 ? 0 : kCurtainPitch / 2;
    const int gap = RandomBelow(s.rng, kCurtainColumns - kCurtainGap + 1);
    const int y = MuzzleY(s);
    for (int column = 0; column < kCurtainColumns; ++column) {
        if (column >= gap && column < gap + kCurtainGap) continue;
        const int x = kPlayfieldLeft + kCurtainPitch / 2 + column * kCurtainPitch + shift;
        if (x >= kPlayfieldRight) continue;
        FireShot(s, x, y, 0, kCurtainSpeed);
    }
}

}  // namespace

int PhaseLength(Phase phase) {
    const PhaseInfo* info = FindPhase(phase);
    return info != nullptr ? info->length : 0;
}

Phase NextPhase(Phase phase) {
    const PhaseInfo* info = FindPhase(phase);
    return info != nullptr ? info->next : Phase::AimedVolleys;
}

void StepPhase(State& s, const Player* player) {
    const int length = PhaseLength(s.phase);
    const int frame = s.phaseFrame;
    if (frame < length - kLullFrames) {
        switch (s.phase) {
            case Phase::AimedVolleys: FireAimedVolleys(s, player, frame); break;
            case Phase::Rings: FireRings(s, frame); break;
            case Phase::Spiral: FireSpiral(s, frame, length); break;
            case Phase::Curtain: FireCurtain(s, frame); break;
            case Phase::Entering: break;
        }
    }
    if (++s.phaseFrame >= length) {
        s.phase = NextPhase(s.phase);
        s.phaseFrame = 0;
        s.patternAngle = 0;
    }
}

}  // namespace quorvane
