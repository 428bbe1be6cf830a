// Forks of a session's hosts for tools that branch the fight (the dodge, a
// clip, the heat layer): the caller owns each and ends it with EndHost,
// and works on it through host_calls.h. The session must be idle.
#pragma once

#include <string>

#include "lab/session/host_process.h"
#include "lab/session/host_session.h"

// A fork of the session's host (or of its frame-0 snapshot). Null with
// *error when none could be made.
HostProcess* ForkSessionHost(HostSession* session, std::string* error);
HostProcess* ForkSessionStart(HostSession* session, std::string* error);
// A fork of the session's nearest snapshot at or before `frame` (its
// ->frame says which); run it on with the session's input.
HostProcess* ForkSessionAt(HostSession* session, int frame, std::string* error);

// The oversight a session's hosts run under (its hang limit, its boss's
// bytes for backtraces).
HostOversight HostSessionOversight(const HostSession* session);
