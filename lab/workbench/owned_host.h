// A host that one of the lab's own threads drives: forked from the
// session's nearest snapshot on the window's thread, then the thread's
// alone. It keeps its own descriptor of the boss's bytes, so a reload of the
// session while the host runs does not pull them away from the backtrace of
// a failure.
#pragma once

#include <string>

#include "lab/session/host_calls.h"
#include "lab/session/sealed_boss.h"

struct HostSession;

struct OwnedHost {
    HostProcess* host = nullptr;
    SealedBoss boss;
    double hangSeconds = 2.0;
};

// Forks the host at the nearest snapshot at or before `frame` (its frame is
// host->frame). Call on the window's thread while the session is idle.
bool ForkOwnedHost(HostSession* session, int frame, OwnedHost* owned, std::string* error);

// Background work yields to the window: the calling thread (and the threads
// it starts, an encoder's among them) and the host's process run at a lower
// priority, so that on a machine with few cores the window's passes keep
// their rhythm. Call from the thread that drives the host.
void LowerOwnedHostPriority(const OwnedHost& owned);

// The oversight to run the host under: the session's hang limit, its own bytes.
HostOversight OwnedHostOversight(const OwnedHost& owned);

// Asks a run under way on the host to stop after its frame; safe from
// another thread than the one running it.
void InterruptOwnedHost(const OwnedHost& owned);

// Ends the host (if any) and lets go of its bytes.
void EndOwnedHost(OwnedHost* owned);
