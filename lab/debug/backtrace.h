// Backtraces of the plug-in host, symbolized to function and file:line.
//
// The host runs the boss plug-in from a sealed memfd, so the boss's mapping
// in /proc/<pid>/maps names no file the lab can open: the lab hands over its
// own descriptor of the same bytes (BossImage). Everything else the host has
// mapped (its executable, libc, libstdc++) is read from disk by path.
#ifndef VELDRAKE_LAB_DEBUG_BACKTRACE_H
#define VELDRAKE_LAB_DEBUG_BACKTRACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "lab/debug/thread_registers.h"

struct BossImage {
    int fd = -1;              // the boss library's bytes; only read (pread/mmap), never closed
    std::string mappingName;  // as /proc/<pid>/maps names it, e.g. "/memfd:veldrake-boss (deleted)"
    std::string displayName;  // the boss file's name to show, e.g. "QuorvaneBoss.so"
};

struct CodeFrame {
    std::uint64_t pc = 0;           // as unwound: the interrupted pc, then return addresses
    std::string function;           // demangled; "" when no symbol covers the pc
    std::string file;               // source path as the compiler recorded it; "" unknown
    int line = 0;                   // 0 unknown
    std::string module;             // file name of the module (the boss's displayName for the boss)
    std::uint64_t moduleAddress = 0;  // the pc as an address in the module's file, for addr2line -e
    bool inBoss = false;
    // A call the compiler inlined: it shares pc with the frame after it, and
    // that frame's file:line is where the inlined call was written.
    bool inlined = false;
};

// Unwinds the one thread of process `pid` from `regs` (captured by the host
// in its signal handler while it stays blocked there) and symbolizes every
// frame, the inlined calls of a frame included, innermost first. At most
// maxFrames physical frames. Memory is read with process_vm_readv; a failed
// read ends the backtrace there. Returns what was found; *error is set when
// nothing could be unwound (no such process, maps unreadable) or when the
// host's memory could not be read at all (not permitted), in which case the
// caller has only the first frame and should fall back to SymbolizeAddresses.
std::vector<CodeFrame> UnwindProcess(int pid, const ThreadRegisters& regs, const BossImage& boss,
                                     int maxFrames, std::string* error);

// Symbolizes return addresses the host collected itself with glibc's
// backtrace() in its signal handler, for when its memory cannot be read from
// outside. The entries before the one equal to interruptedPc (the handler's
// own frames and the signal trampoline) are dropped; that entry is looked up
// as the exact pc, the ones after it as return addresses (at pc - 1). With
// interruptedPc 0 or not in the list, every entry is taken as a return
// address. Needs only /proc/<pid>/maps and the module files.
std::vector<CodeFrame> SymbolizeAddresses(int pid, const std::vector<std::uint64_t>& pcs,
                                          const BossImage& boss, std::uint64_t interruptedPc,
                                          std::string* error);

// The report line's location: the innermost frame in the boss, or the
// innermost frame at all when none is. "in boss.cpp:88 Sweep()",
// "in Sweep() (Boss.so+0x1234)" without line information, "in abort()
// (libc.so.6)" outside the boss, "" for no frames.
std::string BacktraceSummary(const std::vector<CodeFrame>& frames);

// One frame as a backtrace line (without its number):
// "Sweep(Boss*) at boss.cpp:88 (Boss.so)", "Aim(int) at boss.cpp:40 (Boss.so,
// inlined)", "abort (libc.so.6+0x2553f)".
std::string FormatCodeFrame(const CodeFrame& frame);

// The backtrace as a report shows it, a line a frame without its number:
// the plug-in's frames (from the innermost, or with fromBoss from its own
// innermost, leaving out what it called to fail on purpose), then one line
// for all the frames under its outermost one ("... 14 frames in the lab");
// a frame repeated in a row once, with its count ("Recurse(int) at
// Stack.cpp:282 (Stack.so), 253 times"). A stack without a frame of the
// plug-in is shown whole, folded alike.
std::vector<std::string> ReportBacktrace(const std::vector<CodeFrame>& frames, bool fromBoss);

// "Sweep(Boss*)" -> "Sweep()", "ns::Pool::Fire(int) const" -> "ns::Pool::Fire()":
// the short spelling the report line and the Watch's function statics use.
std::string ShortFunctionName(const std::string& demangled);

#endif
