// One plug-in host process as the lab sees it: started fresh on a boss, or a
// fork another host made of itself; its socket, its control block, the frame
// it stands at, and how it ended when it did.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lab/session/host_failure.h"
#include "lab/wire/channel.h"
#include "lab/wire/shared_memory.h"

struct SealedBoss;

struct HostProcess {
    pid_t pid = -1;
    int channel = -1;  // the lab's end, non-blocking
    SharedMapping control{-1, nullptr, 0};
    HostInbox inbox;
    int frame = 0;            // where it stands, as last told
    bool ended = false;       // gone: reaped, or about to be
    std::int64_t hangAskedNs = 0;  // when the lab asked a hung host for its stack
    HostFailure failure;      // how it ended, when it ended on its own
};

// The program started as a host: the lab's own executable. Tests, which are
// other executables, name veldrake-lab here.
void SetLabHostProgram(const std::string& path);
const std::string& LabHostProgram();

struct HostStart {
    const SealedBoss* boss;
    int sceneFd;
    bool wallClock;
    // The host may be a fork of this process rather than the program started
    // anew: only for a lab with no window (no SDL video, no X connection)
    // whose own state the host may carry. Used when the process has one
    // thread; otherwise the program is started.
    bool direct = false;
};

// Starts a host on the boss. Null with one line in *error when no process
// could be started (the plug-in's own failures come later, in kHello).
HostProcess* StartHost(const HostStart& start, std::string* error);

// A fork a host reported (kForked or kSnapshot) with its two descriptors.
HostProcess* AdoptHost(const HostForked& forked, int channel, int controlFd);

// Ends the process (whatever it is doing) and waits for it; frees it.
void EndHost(HostProcess* host);

bool SendToHost(HostProcess* host, HostMessage type, const HostPayloadPart* parts, int partCount);

enum class HostEvent {
    kNothing,  // no message within the wait
    kMessage,  // *header and *payload hold one
    kEnded,    // the process ended on its own: host->failure says how
};

// What a host is held to and reported with: how long an export may run
// before the host counts as hung, and the boss's bytes that name the lines
// of a backtrace.
struct HostOversight {
    double hangSeconds = 2.0;
    const SealedBoss* boss = nullptr;  // for the backtrace of the report
    // Told of a host caught failing while it still lives, after its stack
    // is read and before it is ended: the lab reads the plug-in's state as
    // it failed (the Watch). `bases` are the host's, for its records.
    void (*caught)(void* context, pid_t pid, const WatchBases& bases) = nullptr;
    void* caughtContext = nullptr;
    WatchBases bases;
};

// Waits up to waitMs (0: not at all, -1: without end) for the next message,
// overseeing the host meanwhile: an export that runs past the limit is
// reported as a hang, with the host's stack, and the host ended.
HostEvent NextHostEvent(HostProcess* host, const HostOversight& oversight, int waitMs,
                        HostMessageHeader* header, const char** payload);

// Asks a running request to stop after its current frame.
void CancelHostRun(HostProcess* host);
