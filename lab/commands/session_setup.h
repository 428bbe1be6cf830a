// Opening a headless session for a sub-command and waiting on its plug-in
// host, with its failures told: one line on stderr (a crash's backtrace
// after it) and the exit status to end with.
#pragma once

#include <string>

#include "lab/session/host_session.h"

struct HostFailure;

// Starts a host on the boss. Null on failure, after the report on stderr;
// *exitStatus then holds the status to end with.
HostSession* OpenHeadlessSession(const std::string& bossPath, const HostSessionOptions& options,
                                 int* exitStatus);
void CloseHeadlessSession(HostSession* session);

// Waits for the session's operation. False when it failed (the report is
// printed unless not `report`, *exitStatus is kLabExitCrashed) or a stop
// signal came (the hosts are ended, *exitStatus is 128 + the signal).
bool FinishHeadless(HostSession* session, int* exitStatus, bool report = true);

// "veldrake-lab: <message>" on stderr.
void PrintError(const std::string& message);
// The failure's line, then its backtrace, on stderr.
void PrintFailure(const HostFailure& failure);
