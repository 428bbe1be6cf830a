#include "lab/debug/thread_registers.h"

#include <ucontext.h>

#include <type_traits>

static_assert(std::is_trivially_copyable_v<ThreadRegisters>,
              "the record crosses processes through shared memory");

void CaptureThreadRegisters(const void* ucontext, ThreadRegisters* out) {
    const auto* context = static_cast<const ucontext_t*>(ucontext);
    const greg_t* gregs = context->uc_mcontext.gregs;
    // glibc's REG_* order is the kernel's sigcontext order, not DWARF's.
    out->dwarf[kRegRax] = static_cast<std::uint64_t>(gregs[REG_RAX]);
    out->dwarf[kRegRdx] = static_cast<std::uint64_t>(gregs[REG_RDX]);
    out->dwarf[kRegRcx] = static_cast<std::uint64_t>(gregs[REG_RCX]);
    out->dwarf[kRegRbx] = static_cast<std::uint64_t>(gregs[REG_RBX]);
    out->dwarf[kRegRsi] = static_cast<std::uint64_t>(gregs[REG_RSI]);
    out->dwarf[kRegRdi] = static_cast<std::uint64_t>(gregs[REG_RDI]);
    out->dwarf[kRegRbp] = static_cast<std::uint64_t>(gregs[REG_RBP]);
    out->dwarf[kRegRsp] = static_cast<std::uint64_t>(gregs[REG_RSP]);
    out->dwarf[kRegR8] = static_cast<std::uint64_t>(gregs[REG_R8]);
    out->dwarf[kRegR9] = static_cast<std::uint64_t>(gregs[REG_R9]);
    out->dwarf[kRegR10] = static_cast<std::uint64_t>(gregs[REG_R10]);
    out->dwarf[kRegR11] = static_cast<std::uint64_t>(gregs[REG_R11]);
    out->dwarf[kRegR12] = static_cast<std::uint64_t>(gregs[REG_R12]);
    out->dwarf[kRegR13] = static_cast<std::uint64_t>(gregs[REG_R13]);
    out->dwarf[kRegR14] = static_cast<std::uint64_t>(gregs[REG_R14]);
    out->dwarf[kRegR15] = static_cast<std::uint64_t>(gregs[REG_R15]);
    out->dwarf[kRegPc] = static_cast<std::uint64_t>(gregs[REG_RIP]);
    out->captured = 1;
}
