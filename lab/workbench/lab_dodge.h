// "Dodge from here" in the lab's window: the dodge search (lab/dodge) from
// the frame on screen over the next seconds, worked a slice a pass in the
// background, with progress and cancel; then the path to play, or the
// picture of where no path is left over that frame.
#pragma once

#include <string>

#include "lab/dodge/dodge.h"

struct LabController;

struct LabDodge {
    DodgeRun* run = nullptr;      // a search under way
    bool answered = false;
    DodgeAnswer answer;
    std::string text;             // the answer in one line
    bool showPicture = false;     // draw the picture over the frame it is of
};

// Starts from the frame on screen over `frames` frames (the fight pauses).
bool StartLabDodge(LabController* lab, int frames);
// Works on it for about sliceMs; call every pass. Sets the notice when done.
void StepLabDodge(LabController* lab, int sliceMs);
void CancelLabDodge(LabController* lab);
void EndLabDodge(LabController* lab);
// Plays the path found: the input up to the start, then the path, and the
// fight resumes from the start.
bool PlayLabDodgePath(LabController* lab);
// Goes to the frame where no path is left and shows the picture over it.
bool ShowLabDodgePicture(LabController* lab);

// The answer's room on the timeline: the share of the playfield at `frame`
// (false where the answer does not reach), and whether it is under the
// threshold the author set (the band's red).
bool LabDodgeRoomAt(const LabDodge& dodge, int frame, float* percent);
bool LabDodgeRoomTight(const LabDodge& dodge, int frame, float thresholdPercent);
