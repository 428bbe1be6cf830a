// veldrake-lab's dodge: is there an input, from a frame of a fight on, that
// gets the player through the next N frames without a boss shot hitting it?
// And if not, from which frame is a hit unavoidable?
//
// It works in steps, so a window can run it in the background: StartDodge
// forks the session's plug-in host where it stands, and each StepDodge
// does a slice of the work on forks of that host. In order:
//
//   1. Probes: the fight is played from the start frame on a few very
//      different inputs. Where they all give the same boss and boss-shot
//      records (and the player stands where the bench's moves alone put it),
//      the boss does not depend on the player.
//   2. The exact sweep, over the frames the probes agree on: every position
//      the player can reach without a hit, frame by frame. A frame with none
//      left is proved unavoidable; a set that lasts to the end gives a path.
//   3. A path from the sweep is widened: the sweep with margins finds the
//      path that lets the shots come least close (clearance.h).
//   4. Otherwise the search (dodge_search.h) over forks of the host.
//   5. The check: the answer's path is played once more on a fork of the
//      host and must do what the answer says (the records too, for an
//      answer of the sweep, must be the probes'). Its run gives the path's
//      clearance, the room of every frame (room.h) and the shots in play.
//   6. When asked, the planner with a look-ahead (look_ahead.h): one run
//      with a given horizon, or the runs that find the least horizon it
//      gets through with (least_horizon.h); on the probes' fight where the
//      boss ignores the player, else on forks of the host
//      (look_ahead_hosts.h); its path then checked as in 5.
//
// Nothing in it reads a clock but the budget: the same boss, start and
// request give the same answer. The budget only cuts the search and the
// planner's runs on forks of the host; probing, sweeping and checking always run
// to the end.
//
// A window calls it so (the session must stay open and must not reload
// while the dodge runs; its other operations may go on, the dodge works on
// forks):
//
//   DodgeRequest request;                 // frames (default 5 s), fire, budget
//   (paused, no operation under way, the frame on screen drawn)
//   DodgeRun* run = StartDodge(session, request, &error);  // at the frame on screen
//   each pass:  status = StepDodge(run, 8);                // about 8 ms of work
//               show DodgeProgressOf(run); CancelDodge(run) on the button
//   at kDone:   DodgeAnswer answer = DodgeAnswerOf(run);   // a copy: it goes with the run
//               to play it: SetHostSessionInput(session, input[0, startFrame) + answer.path)
//               and advance; the proof picture: seek to firstUnavoidableFrame and
//               DrawDodgePicture(answer.picture, pixels, 640, 480) over the frame
//   at kFailed: DodgeFailureOf / DodgeErrorOf (a host failure: the plug-in crashed)
//   EndDodge(run);   // also to drop a run that is still working
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/dodge/clearance.h"
#include "lab/dodge/dodge_picture.h"
#include "lab/dodge/least_horizon.h"
#include "lab/dodge/look_ahead.h"
#include "lab/dodge/room.h"
#include "lab/session/host_failure.h"

struct HostSession;

constexpr int kDodgeWindowFrames = 295;    // 5 s of the bench's frames: the window's question
constexpr int kDodgeCommandFrames = 1770;  // 30 s: the command's
constexpr double kDodgeDefaultBudget = 30.0;

struct DodgeRequest {
    int frames = kDodgeWindowFrames;  // the frames after the start that must pass without a hit
    bool fire = true;                 // the player holds fire, as in a fight
    double budgetSeconds = kDodgeDefaultBudget;  // wall-clock seconds, from StartDodge (the planner's: from its start)
    // What is asked: whether some input gets through (with its clearance and
    // room); and the planner with a look-ahead: with `horizon` frames (>= 0),
    // or the least horizon it gets through with.
    bool path = true;
    int horizon = -1;
    bool leastHorizon = false;
    int reaction = 0;
    // False: the search and the planner on forks of the host even where the sweep
    // would answer (the tests hold one to the other).
    bool sweep = true;
};

// The planner's answer.
struct LookAheadAnswer {
    bool asked = false;
    bool least = false;       // the least horizon was searched for
    LookAhead look;           // the reaction, and the horizon given, or the least found (-1: none up to the whole stretch)
    int most = 0;             // the whole stretch: a horizon that knows every frame at every frame
    bool through = false;     // the planner's path gets through
    int firstHit = -1;        // else the frame it is hit at (the whole stretch's run when none got through)
    bool exact = false;       // every run on the sweep's fight: the boss ignores the player
    bool budgetCut = false;   // the budget ended the runs: the least horizon found is not settled
    std::vector<HorizonTry> tries;
    int forks = 0;
};

// When the planner is asked for and `path` is not, the answer's path (and
// dodgeable, firstUnavoidableFrame, exact, proved, picture, clearance, room)
// is the planner's: "exact" then says its runs were on the probes' fight.
struct DodgeAnswer {
    bool dodgeable = false;
    // The exact sweep settled it: the boss's shots did not depend on the
    // player's input over the frames it took.
    bool exact = false;
    // Not dodgeable, by the exact sweep: no input at all gets past
    // firstUnavoidableFrame. A path found needs no proof.
    bool proved = false;
    int startFrame = 0;
    int goalFrame = 0;                // startFrame + frames
    int firstUnavoidableFrame = -1;   // not dodgeable: where the best path is hit; -1 when dodgeable
    // Pads after startFrame: to goalFrame when dodgeable, else the best path
    // up to and with firstUnavoidableFrame.
    std::vector<std::uint8_t> path;
    int independentUntil = -1;  // the last frame all probes agreed on (goalFrame: all did)
    bool budgetCut = false;     // the budget ended the search: a larger one may answer otherwise
    int nodes = 0;              // search nodes worked on
    int forks = 0;              // forks of the host the search made
    DodgePicture picture;       // not dodgeable: the frame where the best path is hit
    // The tightest moment: the frame of the path's least clearance (when no
    // shot comes near, of the least room), or where it is hit.
    DodgePicture tightest;
    bool planner = false;       // `path` and what is said of it are the planner's
    Clearance clearance;        // of `path` (gap -1 when it is hit)
    // Every frame's room: over the probes' fight when exact, else over the
    // shots `path` met (other paths would meet others).
    Room room;
    std::vector<int> shotsInPlay;  // boss shots in play each frame of `path`
    LookAheadAnswer lookAhead;
};

enum class DodgeStatus { kWorking, kDone, kFailed, kCancelled };

struct DodgeProgress {
    const char* phase;  // "probing", "sweeping", "widening", "searching", "checking", "looking ahead", "done"
    int frame;          // how far that phase has got (the deepest node when searching)
    int goalFrame;
    int nodes;
    int forks;
    int horizon;        // looking ahead: the horizon of the run under way
    double seconds;     // since StartDodge
};

struct DodgeRun;

// Starts from the frame the session stands at (its host must be idle: no
// operation under way). Null with *error when the host could not be
// forked.
DodgeRun* StartDodge(HostSession* session, const DodgeRequest& request, std::string* error);

// Works for about sliceMs (one unit at least), then returns.
DodgeStatus StepDodge(DodgeRun* run, int sliceMs);

DodgeProgress DodgeProgressOf(const DodgeRun* run);
// The next StepDodge ends the run with kCancelled.
void CancelDodge(DodgeRun* run);

const DodgeAnswer& DodgeAnswerOf(const DodgeRun* run);
// kFailed: a host that failed (kind kNone when none did, e.g. a boss that
// did not repeat itself) and the one-line reason.
const HostFailure& DodgeFailureOf(const DodgeRun* run);
const std::string& DodgeErrorOf(const DodgeRun* run);

// Ends every fork the run still holds.
void EndDodge(DodgeRun* run);
