// The lab's clock of frames: pause, single steps, slow motion, fast motion
// and hold-to-fast-forward. Passes stay 17 ms at every speed; what changes
// is how many frames one pass advances. Plain logic, no window: the window
// asks PlanPass once a pass and runs what it says.
#pragma once

// Speeds from slowest to fastest. Below ×1 one frame is stepped every
// `passesPerStep` passes; above it `stepsPerPass` frames run in one pass and
// only the last is drawn.
struct LabSpeed {
    const char* label;
    int passesPerStep;
    int stepsPerPass;
};

inline constexpr LabSpeed kLabSpeeds[] = {
    {"x1/8", 8, 1}, {"x1/4", 4, 1}, {"x1/2", 2, 1}, {"x1", 1, 1}, {"x2", 1, 2}, {"x4", 1, 4},
};
inline constexpr int kLabSpeedCount = static_cast<int>(sizeof kLabSpeeds / sizeof kLabSpeeds[0]);
inline constexpr int kLabSpeedNormal = 3;

// While the fast-forward key is held, every pass runs this many frames,
// paused or not.
inline constexpr int kFastForwardStepsPerPass = 8;

struct TimeControl {
    bool paused;
    int speed;             // index into kLabSpeeds
    int passesSinceStep;   // slow motion: passes counted toward the next step
    int stepsRequested;    // single steps asked for while paused, not yet run
    bool fastForwardHeld;
    bool fastForwardSpent;  // a stop ended this hold: nothing runs until the key is let go
};

TimeControl MakeTimeControl();

void TogglePause(TimeControl* control);
void SetPaused(TimeControl* control, bool paused);
// Pauses (if running) and queues one frame for the next pass.
void RequestSingleStep(TimeControl* control);
// One speed slower or faster, held at the ends of the table.
void SlowDown(TimeControl* control);
void SpeedUp(TimeControl* control);
void SetSpeed(TimeControl* control, int speed);
void SetFastForward(TimeControl* control, bool held);
// A stop paused the fight during a fast-forward: the hold ends there, and
// the key must be let go and pressed again to go on.
void EndFastForwardHold(TimeControl* control);

// What one pass does: run `steps` frames (0 means the frame on screen
// stays), drawing only the last.
struct PassPlan {
    int steps;
};

// Advances the control by one pass and says how many frames to run.
PassPlan PlanPass(TimeControl* control);

// "x1", "x1/4", "x8 >>" (fast-forward held) and so on, for the readout
// that is always on screen; pausing keeps the chosen speed.
const char* SpeedLabel(const TimeControl* control);
bool IsFastForwarding(const TimeControl* control);
