// The registers of one interrupted thread, as the unwinder starts from them.
//
// The plug-in host fills this from its signal handler (a crash, or the lab's
// signal for a hang) and hands it to the lab through shared memory, so the
// record is plain, fixed-size and the same in both processes.
#ifndef VELDRAKE_LAB_DEBUG_THREAD_REGISTERS_H
#define VELDRAKE_LAB_DEBUG_THREAD_REGISTERS_H

#include <cstdint>

// x86_64 registers in DWARF numbering (the numbering libdwfl's unwinder and
// the CFI use): rax rdx rcx rbx rsi rdi rbp rsp r8..r15, then the return
// address column, which for the first frame is the interrupted pc.
enum ThreadRegisterNumber : int {
    kRegRax = 0, kRegRdx, kRegRcx, kRegRbx, kRegRsi, kRegRdi, kRegRbp, kRegRsp,
    kRegR8, kRegR9, kRegR10, kRegR11, kRegR12, kRegR13, kRegR14, kRegR15,
    kRegPc,
    kThreadRegisterCount
};

struct ThreadRegisters {
    std::uint64_t dwarf[kThreadRegisterCount];
    // 0 until CaptureThreadRegisters filled the record: a host that died
    // before its handler ran leaves nothing to unwind from.
    std::uint32_t captured;
};

// Fills *out from the ucontext_t a SA_SIGINFO handler receives as its third
// argument. Async-signal-safe: plain copies, no calls.
void CaptureThreadRegisters(const void* ucontext, ThreadRegisters* out);

inline std::uint64_t ThreadPc(const ThreadRegisters& regs) { return regs.dwarf[kRegPc]; }
inline std::uint64_t ThreadSp(const ThreadRegisters& regs) { return regs.dwarf[kRegRsp]; }

#endif
