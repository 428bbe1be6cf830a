// The stack of a host that stopped in its fault handler, read from outside
// while it waits: function and file:line where the plug-in has debug
// information.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct HostControl;
struct BossFileCopy;

struct HostStackFrame {
    std::uint64_t pc = 0;
    std::string function;  // demangled, "" unknown
    std::string file;      // source file name, "" unknown
    int line = 0;
    std::string module;    // the library's file name
    bool inBoss = false;
};

// The interrupted code's frames, innermost first (the handler's own frames
// left out).
std::vector<HostStackFrame> ReadHostStack(pid_t pid, const HostControl& control, const BossFileCopy* boss);

// "#0 Sweep() at boss.cpp:88 (libBoss.so)"
std::string StackFrameLine(const HostStackFrame& frame);
