#include "lab/debug/backtrace.h"

#include <sys/uio.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lab/debug/process_modules.h"

namespace {

struct UnwindTarget {
    int pid;
    const ThreadRegisters* regs;
    // The errno of the first failed read of the host's memory, 0 if none.
    int readErrno = 0;
};

pid_t NextThread(Dwfl*, void* arg, void** threadArg) {
    // The host is single-threaded: one thread, whose id is the pid.
    if (*threadArg) return 0;
    *threadArg = arg;
    return static_cast<UnwindTarget*>(arg)->pid;
}

bool GetThread(Dwfl*, pid_t tid, void* arg, void** threadArg) {
    if (tid != static_cast<UnwindTarget*>(arg)->pid) return false;
    *threadArg = arg;
    return true;
}

bool ReadWord(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg) {
    auto* target = static_cast<UnwindTarget*>(arg);
    iovec local{result, sizeof *result};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), sizeof *result};
    if (process_vm_readv(target->pid, &local, 1, &remote, 1, 0) ==
        static_cast<ssize_t>(sizeof *result))
        return true;
    if (target->readErrno == 0) target->readErrno = errno ? errno : EFAULT;
    return false;
}

bool SetInitialRegisters(Dwfl_Thread* thread, void* threadArg) {
    const ThreadRegisters& regs = *static_cast<UnwindTarget*>(threadArg)->regs;
    Dwarf_Word words[kThreadRegisterCount];
    for (int i = 0; i < kThreadRegisterCount; ++i) words[i] = regs.dwarf[i];
    if (!dwfl_thread_state_registers(thread, 0, kThreadRegisterCount, words)) return false;
    dwfl_thread_state_register_pc(thread, regs.dwarf[kRegPc]);
    return true;
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {
    NextThread, GetThread, ReadWord, SetInitialRegisters, nullptr, nullptr,
};

struct RawFrame {
    std::uint64_t pc;
    bool isActivation;
};

struct FrameWalk {
    std::vector<RawFrame> frames;
    int maxFrames;
};

int CollectFrame(Dwfl_Frame* state, void* arg) {
    auto* walk = static_cast<FrameWalk*>(arg);
    Dwarf_Addr pc = 0;
    bool isActivation = false;
    if (!dwfl_frame_pc(state, &pc, &isActivation)) return DWARF_CB_ABORT;
    walk->frames.push_back({pc, isActivation});
    return static_cast<int>(walk->frames.size()) >= walk->maxFrames ? DWARF_CB_ABORT : DWARF_CB_OK;
}

// Not allowed to read (EPERM: ptrace rules; ENOSYS: a seccomp filter) or the
// process is gone, as opposed to one bad address, which only ends the stack.
bool ReadsRefused(int readErrno) {
    return readErrno == EPERM || readErrno == EACCES || readErrno == ENOSYS ||
           readErrno == ESRCH;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

}  // namespace

std::vector<CodeFrame> UnwindProcess(int pid, const ThreadRegisters& regs, const BossImage& boss,
                                     int maxFrames, std::string* error) {
    error->clear();
    std::vector<CodeFrame> frames;
    if (!regs.captured) {
        *error = "the host left no registers to unwind from";
        return frames;
    }
    DwflHandle dwfl = OpenProcessModules(pid, boss, error);
    if (!dwfl) return frames;
    UnwindTarget target{pid, &regs};
    if (!dwfl_attach_state(dwfl.get(), nullptr, pid, &kThreadCallbacks, &target)) {
        *error = std::string("cannot unwind process ") + std::to_string(pid) + ": " +
                 dwfl_errmsg(-1);
        return frames;
    }
    FrameWalk walk{{}, maxFrames > 0 ? maxFrames : 1};
    // The end of the stack shows as an error from some unwinders; what was
    // collected up to there is the backtrace either way.
    dwfl_getthread_frames(dwfl.get(), pid, CollectFrame, &walk);
    if (walk.frames.empty()) {
        // Not even the first frame: symbolize the captured pc on its own.
        walk.frames.push_back({ThreadPc(regs), true});
    }
    for (const RawFrame& raw : walk.frames)
        AppendCodeFrames(dwfl.get(), boss, raw.pc, raw.isActivation, &frames);
    if (ReadsRefused(target.readErrno))
        *error = std::string("cannot read the memory of process ") + std::to_string(pid) + " (" +
                 std::strerror(target.readErrno) + "): the backtrace stops at the first frame";
    return frames;
}

std::vector<CodeFrame> SymbolizeAddresses(int pid, const std::vector<std::uint64_t>& pcs,
                                          const BossImage& boss, std::uint64_t interruptedPc,
                                          std::string* error) {
    error->clear();
    std::vector<CodeFrame> frames;
    DwflHandle dwfl = OpenProcessModules(pid, boss, error);
    if (!dwfl) return frames;
    std::size_t first = 0;
    bool firstIsActivation = false;
    for (std::size_t i = 0; interruptedPc != 0 && i < pcs.size(); ++i) {
        if (pcs[i] == interruptedPc) {
            first = i;
            firstIsActivation = true;
            break;
        }
    }
    for (std::size_t i = first; i < pcs.size(); ++i)
        AppendCodeFrames(dwfl.get(), boss, pcs[i], firstIsActivation && i == first, &frames);
    return frames;
}

std::string ShortFunctionName(const std::string& demangled) {
    std::string name = demangled;
    // The author never wrote it, and it is all the same namespace to them.
    constexpr std::string_view kAnonymous = "(anonymous namespace)::";
    for (std::size_t at; (at = name.find(kAnonymous)) != std::string::npos;)
        name.erase(at, kAnonymous.size());
    // Qualifiers after the parameter list: " const", " &&", " [clone .cold]".
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const char* suffix : {" const", " volatile", " &&", " &", " noexcept"}) {
            const std::size_t length = std::strlen(suffix);
            if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
                name.resize(name.size() - length);
                trimmed = true;
            }
        }
        if (!name.empty() && name.back() == ']') {
            const std::size_t open = name.rfind(" [");
            if (open != std::string::npos) {
                name.resize(open);
                trimmed = true;
            }
        }
    }
    if (name.empty() || name.back() != ')') return name;
    // Back to the '(' that opens the parameter list, past nested ones
    // (function-pointer parameters, template arguments holding calls).
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) {
            if (i == 0) return name;
            return name.substr(0, i) + "()";
        }
    }
    return name;
}

std::string BacktraceSummary(const std::vector<CodeFrame>& frames) {
    if (frames.empty()) return "";
    const CodeFrame* chosen = &frames.front();
    for (const CodeFrame& frame : frames) {
        if (frame.inBoss) {
            chosen = &frame;
            break;
        }
    }
    std::string function = chosen->function.empty() ? "" : ShortFunctionName(chosen->function);
    // C functions have no parameter list in their symbol: "abort()" all the same.
    if (!function.empty() && function.back() != ')') function += "()";
    if (!chosen->file.empty() && chosen->line > 0) {
        std::string text = "in " + BaseName(chosen->file) + ":" + std::to_string(chosen->line);
        return function.empty() ? text : text + " " + function;
    }
    const std::string where = chosen->inBoss || chosen->module.empty()
                                  ? (chosen->module.empty() ? Hex(chosen->pc)
                                                            : chosen->module + "+" +
                                                                  Hex(chosen->moduleAddress))
                                  : chosen->module;
    if (function.empty()) return "at " + where;
    return "in " + function + " (" + where + ")";
}

std::string FormatCodeFrame(const CodeFrame& frame) {
    std::string text = frame.function.empty() ? "??" : frame.function;
    if (!frame.file.empty() && frame.line > 0)
        text += " at " + BaseName(frame.file) + ":" + std::to_string(frame.line);
    std::string where;
    if (frame.module.empty())
        where = Hex(frame.pc);
    else if (frame.file.empty())
        where = frame.module + "+" + Hex(frame.moduleAddress);
    else
        where = frame.module;
    if (frame.inlined) where += ", inlined";
    return text + " (" + where + ")";
}

std::vector<std::string> ReportBacktrace(const std::vector<CodeFrame>& frames, bool fromBoss) {
    std::size_t first = 0;
    std::size_t end = frames.size();
    bool anyBoss = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].inBoss) continue;
        if (!anyBoss && fromBoss) first = i;
        anyBoss = true;
        end = i + 1;
    }
    std::vector<std::string> lines;
    for (std::size_t i = first; i < end;) {
        const std::string line = FormatCodeFrame(frames[i]);
        std::size_t same = i + 1;
        while (same < end && FormatCodeFrame(frames[same]) == line) ++same;
        lines.push_back(same - i > 1 ? line + ", " + std::to_string(same - i) + " times" : line);
        i = same;
    }
    if (end < frames.size()) {
        const std::size_t rest = frames.size() - end;
        lines.push_back("... " + std::to_string(rest) + (rest == 1 ? " frame" : " frames") + " in the lab");
    }
    return lines;
}
