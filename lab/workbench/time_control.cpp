#include "lab/workbench/time_control.h"

#include <algorithm>

TimeControl MakeTimeControl() {
    TimeControl control{};
    control.speed = kLabSpeedNormal;
    return control;
}

void TogglePause(TimeControl* control) { SetPaused(control, !control->paused); }

void SetPaused(TimeControl* control, bool paused) {
    control->paused = paused;
    // Resuming slow motion starts a fresh count, so the first step after a
    // pause comes a full interval later, not at a leftover moment.
    control->passesSinceStep = 0;
    if (!paused) control->stepsRequested = 0;
}

void RequestSingleStep(TimeControl* control) {
    if (!control->paused) SetPaused(control, true);
    ++control->stepsRequested;
}

void SetSpeed(TimeControl* control, int speed) {
    control->speed = std::clamp(speed, 0, kLabSpeedCount - 1);
    control->passesSinceStep = 0;
}

void SlowDown(TimeControl* control) { SetSpeed(control, control->speed - 1); }
void SpeedUp(TimeControl* control) { SetSpeed(control, control->speed + 1); }

void SetFastForward(TimeControl* control, bool held) {
    if (!held) control->fastForwardSpent = false;
    control->fastForwardHeld = held && !control->fastForwardSpent;
}

void EndFastForwardHold(TimeControl* control) {
    control->fastForwardHeld = false;
    control->fastForwardSpent = true;
}

bool IsFastForwarding(const TimeControl* control) { return control->fastForwardHeld; }

PassPlan PlanPass(TimeControl* control) {
    if (control->fastForwardHeld) {
        control->stepsRequested = 0;
        return PassPlan{kFastForwardStepsPerPass};
    }
    if (control->paused) {
        // Single steps are taken one a pass so each one is seen.
        if (control->stepsRequested > 0) {
            --control->stepsRequested;
            return PassPlan{1};
        }
        return PassPlan{0};
    }
    const LabSpeed& speed = kLabSpeeds[control->speed];
    if (speed.passesPerStep > 1) {
        // The first pass after a change steps at once; then every n-th.
        const bool step = control->passesSinceStep == 0;
        control->passesSinceStep = (control->passesSinceStep + 1) % speed.passesPerStep;
        return PassPlan{step ? 1 : 0};
    }
    return PassPlan{speed.stepsPerPass};
}

const char* SpeedLabel(const TimeControl* control) {
    if (control->fastForwardHeld) return "x8 >>";
    return kLabSpeeds[control->speed].label;
}
