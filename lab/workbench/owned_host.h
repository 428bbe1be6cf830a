// A copy of the session's fight that one of the lab's own threads drives:
// forked from the session's nearest snapshot on the window's thread, then
// the thread's alone. It keeps its own descriptor of the boss's bytes, so a
// reload of the session while the copy runs does not pull them away from
// the backtrace of a failure.
#pragma once

#include <string>

#include "lab/session/host_calls.h"
#include "lab/session/sealed_boss.h"

struct OwnedFight {
    FightProcess* fight = nullptr;
    BossFileCopy boss;
    double hangSeconds = 2.0;
};

// Forks the copy at the nearest snapshot at or before `frame` (its frame is
// fight->frame). Call on the window's thread while the session is idle.
bool ForkOwnedFight(HostSession* session, int frame, OwnedFight* owned, std::string* error);

// Background work yields to the window: the calling thread (and the threads
// it starts, an encoder's among them) and the copy's process run at a lower
// priority, so that on a machine with few cores the window's passes keep
// their rhythm. Call from the thread that drives the copy.
void LowerOwnedFightPriority(const OwnedFight& owned);

// The watch to run the copy under: the session's hang limit, its own bytes.
FightWatch OwnedFightWatch(const OwnedFight& owned);

// Asks a run under way on the copy to stop after its frame; safe from
// another thread than the one running it.
void InterruptOwnedFight(const OwnedFight& owned);

// Ends the copy (if any) and lets go of its bytes.
void EndOwnedFight(OwnedFight* owned);
