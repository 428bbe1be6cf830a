// The practice loop: the stretch between the clip's marks A and B played
// again and again with live input, each attempt from A. A hit on the player
// or reaching B ends the attempt and goes back to A at once: the session
// keeps a snapshot at A for it, so the way back is a fork and one frame
// drawn, however far from A the attempt went. It counts the attempts and
// the clears, keeps where each hit was (the window marks them over the
// frame), and keeps every attempt's input so any can be saved as a
// recording. The speed keys work as ever: slow motion learns a pattern.
//
// While it runs the session's input past A is the attempt's own; stopping
// puts back the input the session had, and stands at A. A hit ends the
// attempt instead of meeting the Stops tab's stop on a hit; other stops
// pause the fight as ever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/engine/recording.h"

struct LabController;

struct PracticeHit {
    int attempt;  // counted from 1
    int frame;
    int x;        // the centre of the player's hit box there, in the frame's pixels
    int y;
};

struct PracticeAttempt {
    int endFrame;         // the frame it ended at: its hit, or B
    bool cleared;         // it reached B with no hit
    Recording recording;  // the input from frame 0 to endFrame, with the checkpoints the session knew
};

struct LabPractice {
    bool active = false;
    int from = -1;  // A
    int to = -1;    // B
    int attempts = 0;
    int clears = 0;
    std::vector<PracticeHit> hits;          // kept with the session after practice stops
    std::vector<PracticeAttempt> tries;     // every attempt, in order
    bool returning = false;                 // going back to A
    double returnStartS = 0;
    double lastReturnMs = 0;                // how long the last way back to A took
    std::vector<std::uint8_t> sessionInput;  // the input when practice began, put back when it stops
    bool sessionUnsaved = false;
};

// Begins at A with live input: A and B are the clip's marks (B after A).
// False, with the notice saying why, when they are not set or the session
// is busy.
bool StartLabPractice(LabController* lab);
// Puts back the session's input and stands at A, paused; the counts and the
// hits stay.
bool StopLabPractice(LabController* lab);
bool LabPracticing(const LabController* lab);

// What the controller asks of the practice for a pass that starts at
// `frame`: at most as many steps as reach B, and a stop on a hit.
void PlanLabPracticePass(const LabController* lab, int frame, int* steps, std::uint32_t* stopFlags);
// After a pass: true when it ended an attempt (a hit on the player, or B
// reached), which goes back to A; the pass's stop is then the practice's.
bool EndLabPracticePass(LabController* lab, bool hitOnPlayer);
// After a seek: the way back to A is done, timed.
void DoneLabPracticeReturn(LabController* lab);

// Writes attempt `attempt` (counted from 1) as a recording.
bool SaveLabPracticeAttempt(const LabController* lab, int attempt, const std::string& path, std::string* error);
// Beside the boss file: <name>.practice-<attempt>.vrec.
std::string LabPracticeAttemptPath(const LabController* lab, int attempt);

// A new session (restart, open) forgets the practice with its marks.
void ForgetLabPractice(LabController* lab);
