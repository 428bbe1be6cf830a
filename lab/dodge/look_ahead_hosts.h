// The planner with a look-ahead (look_ahead.h) where the boss answers the
// player: what it knows of the frames ahead is what a fork of the plug-in
// host shows when the path it expects to take is played on it. Each frame:
//
//   - the fork ahead is run on (standing still past the expected path) to
//     the last frame the planner knows;
//   - the rule picks the frame's move from what the fork showed, and the
//     rule's own walk through the lasting sets is the path it now expects;
//   - when that path starts otherwise than the one the fork played, a fresh
//     fork plays the new one (aimed shots follow the path played, not the
//     old guess) and the rule looks again, a few times at most;
//   - the move is played on the host that holds the path so far.
//
// Where the boss does not answer the player, every fork shows the same
// shots and the planner makes the moves PlanLookAhead makes on them.
// Nothing in it reads a clock.
#pragma once

#include <string>

#include "lab/dodge/fight_play.h"
#include "lab/dodge/look_ahead.h"
#include "lab/session/host_calls.h"

struct HostLookAheadStart : DodgeFrom {
    LookAhead look;
};

enum class HostLookAheadState { kRunning, kDone, kFailed };

struct HostLookAhead;

HostLookAhead* StartHostLookAhead(const HostLookAheadStart& start);
// Ends every fork it holds.
void EndHostLookAhead(HostLookAhead* planner);

// Chooses and plays the input of one frame.
HostLookAheadState StepHostLookAhead(HostLookAhead* planner);

// The path so far (the whole run at kDone).
const LookAheadRun& HostLookAheadRunOf(const HostLookAhead* planner);
int HostLookAheadFrame(const HostLookAhead* planner);  // the frame whose input comes next
int HostLookAheadForks(const HostLookAhead* planner);
// kFailed: the host that failed and the one-line reason.
const HostFailure& HostLookAheadFailure(const HostLookAhead* planner);
const std::string& HostLookAheadError(const HostLookAhead* planner);
