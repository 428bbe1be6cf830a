// How a plug-in host ended when nobody asked it to: a crash, a hang, an
// exit of the plug-in's own, a kill from outside. One line says what ran at
// which frame and what happened; the backtrace says where.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct HostControl;
struct SealedBoss;

enum class HostFailureKind {
    kNone,
    kCrashed,   // a fatal signal the host caught (fault, abort, uncaught exception)
    kHung,      // an export did not return within the limit
    kExited,    // the process exited by itself (the plug-in called exit)
    kKilled,    // a signal the host could not catch (SIGKILL: out of memory?)
    kBroken,    // the host broke the conversation (our own fault)
};

// Frames are numbered as everywhere in the lab: frame N is the fight after N
// frames have run, so a failure while frame N was being made (from frame
// N - 1, the last good one) is a failure at frame N.
struct HostFailure {
    HostFailureKind kind = HostFailureKind::kNone;
    int frame = -1;         // the frame being made (or the one the host stood at)
    int lastGoodFrame = -1; // the last frame made whole, -1 none (while loading)
    std::string place;      // "in DLL_Update", "while loading the plug-in", ...
    std::string cause;      // "segmentation fault at 0x10", "exit(3)", ...
    std::string line;       // the whole report in one line
    // "Sweep() at boss.cpp:88 (libBoss.so)": the plug-in's frames, repeats
    // folded, then one line for the lab's (ReportBacktrace).
    std::vector<std::string> backtrace;
    bool loading = false;   // it ended before the boss was made
};

// The report of a host whose fault handler filled in `control` and waits.
// Reads its stack while it still lives; the caller ends it afterwards.
HostFailure DescribeCaughtFailure(pid_t pid, const HostControl& control, const SealedBoss* boss,
                                  double hangSeconds);

// The report of a host that is gone, from its wait status and the control
// block it left.
HostFailure DescribeEndedHost(int waitStatus, const HostControl& control);

// The line and the backtrace, as the headless commands print them.
std::string FailureReport(const HostFailure& failure);
