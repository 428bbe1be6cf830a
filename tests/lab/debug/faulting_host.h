// A stand-in for the lab's plug-in host, as the backtrace tests need it: a
// forked child that loads a boss from a sealed memfd through
// /proc/self/fd/N, runs its DLL_Update, and on a fault (or on SIGUSR1 while
// the boss's code runs: a hang) captures its registers and glibc's backtrace
// into shared memory from a handler on an alternate stack, tells the parent
// through a pipe and blocks until it is killed.
#ifndef VELDRAKE_TESTS_LAB_DEBUG_FAULTING_HOST_H
#define VELDRAKE_TESTS_LAB_DEBUG_FAULTING_HOST_H

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "lab/debug/thread_registers.h"

constexpr const char* kBossMemfdName = "veldrake-boss";

struct CapturedFault {
    ThreadRegisters regs;
    std::uint64_t pcs[64];
    int pcCount;
    int signal;
};

struct FaultingHost {
    pid_t pid = -1;
    int bossFd = -1;               // the parent's descriptor of the sealed memfd
    CapturedFault* capture = nullptr;  // shared with the child
    int notifyFd = -1;
};

// Starts the child on the boss library at `bossPath`. hang: nudge it with
// SIGUSR1 until its handler catches it inside the boss. Waits (at most a few
// seconds) until the handler has captured. False with *error on any failure.
bool FaultingHostStart(FaultingHost* host, const std::string& bossPath, bool hang,
                       std::string* error);

// Kills and reaps the child and releases what the parent holds.
void FaultingHostStop(FaultingHost* host);

// A sealed memfd holding the file's bytes, as the lab makes for its host.
int SealedMemfdOf(const std::string& path, std::string* error);

#endif
