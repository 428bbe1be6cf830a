#include "lab/session/host_failure.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "lab/engine/boss_library.h"
#include "lab/session/host_backtrace.h"
#include "lab/wire/shared_memory.h"

namespace {

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// 1000000000 -> "1,000,000,000": a count an author reads at a glance.
std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return value < 0 ? "-" + out : out;
}

std::string ExportName(int index) {
    if (index < 0 || index >= 6) return {};
    return kBossExports[index].plain;
}

// Where the host was: in an export, loading, or in the frame's own code
// reading the plug-in's records (then which boss shot, when the fault
// address lies in the array the plug-in handed over).
void SetPlace(const HostControl& control, bool withFault, HostFailure* failure) {
    const int exportIndex = control.exportIndex.load();
    const auto activity = static_cast<HostActivity>(control.activity.load());
    // The host notes a frame once it is whole: in its exports or its walk
    // it was making the next one.
    const int standing = control.frame.load();
    const bool making = exportIndex == 3 || exportIndex == 4 || activity == HostActivity::kFrameWalk;
    failure->frame = making ? standing + 1 : standing;
    failure->lastGoodFrame = making ? standing : standing - 1;
    if (exportIndex >= 0) {
        failure->place = "in " + ExportName(exportIndex);
        failure->loading = exportIndex <= 2 && activity != HostActivity::kFrameWalk;
        if (failure->loading) failure->lastGoodFrame = -1;
        return;
    }
    switch (activity) {
        case HostActivity::kLoading:
            failure->place = "while it was being loaded (in a static constructor)";
            failure->loading = true;
            failure->lastGoodFrame = -1;
            return;
        case HostActivity::kFrameWalk:
        case HostActivity::kDrawing:
        case HostActivity::kCopying: {
            const char* doing = activity == HostActivity::kDrawing   ? "drawing"
                                : activity == HostActivity::kCopying ? "copying"
                                                                     : "reading";
            const std::uint64_t shots = control.bossShots.load();
            const long long count = control.bossShotCount.load();
            const std::uint64_t address = control.faultAddress;
            if (withFault && shots != 0 && count > 0 && address >= shots &&
                address - shots < static_cast<std::uint64_t>(count) * sizeof(Shot)) {
                failure->place = std::string("while ") + doing + " boss shot " +
                                 Grouped(static_cast<long long>((address - shots) / sizeof(Shot))) + " of " +
                                 Grouped(count);
            } else {
                failure->place = std::string("while ") + doing + " the plug-in's records";
            }
            return;
        }
        case HostActivity::kIdle:
        case HostActivity::kExport:
            failure->place = "outside the plug-in (in the lab's host)";
            return;
    }
}

std::string SignalCause(const HostControl& control) {
    const int signal = control.signal;
    const std::uint64_t address = control.faultAddress;
    // A fault within a page or so of the stack pointer is the stack running out.
    const std::uint64_t sp = ThreadSp(control.registers);
    const bool nearStack = signal == SIGSEGV && address != 0 &&
                           (address > sp ? address - sp : sp - address) < 64 * 1024;
    switch (signal) {
        case SIGSEGV:
            return nearStack ? "stack overflow at " + Hex(address) : "segmentation fault at " + Hex(address);
        case SIGBUS: return "bus error at " + Hex(address);
        case SIGFPE:
            return control.signalCode == FPE_INTDIV ? "integer division by zero" : "arithmetic fault";
        case SIGILL: return "illegal instruction";
        case SIGTRAP: return "trap";
        case SIGABRT: return control.exception[0] != '\0' ? std::string(control.exception) : "aborted";
        default: return std::string("signal ") + std::to_string(signal);
    }
}

std::string FrameText(const std::string& frame) { return "at frame " + frame; }

// After the cause: which frame is the last one the lab can show whole.
std::string LastGoodText(const HostFailure& failure) {
    if (failure.loading || failure.lastGoodFrame < 0 || failure.lastGoodFrame == failure.frame) return "";
    return "the last good frame is " + std::to_string(failure.lastGoodFrame);
}

}  // namespace

HostFailure DescribeCaughtFailure(pid_t pid, const HostControl& control, const SealedBoss* boss,
                                  double hangSeconds) {
    HostFailure failure;
    const int death = control.death.load();
    const bool hang = death == static_cast<int>(HostDeath::kHang);
    const bool exited = death == static_cast<int>(HostDeath::kExit);
    failure.kind = hang ? HostFailureKind::kHung : exited ? HostFailureKind::kExited : HostFailureKind::kCrashed;
    SetPlace(control, !hang && !exited, &failure);
    const std::vector<CodeFrame> stack = ReadHostStack(pid, control, boss);
    // An exit is raised by the host on the plug-in's call: its own frames
    // above the plug-in's are how it was caught, not where.
    failure.backtrace = ReportBacktrace(stack, exited);
    const std::string where = BacktraceSummary(stack);
    const std::string frame = std::to_string(failure.frame);
    const std::string lastGood = LastGoodText(failure);
    if (hang) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", hangSeconds);
        const std::string what = failure.place.rfind("in ", 0) == 0 ? failure.place.substr(3) : "the plug-in";
        failure.cause = std::string("did not return within ") + seconds + " s";
        failure.line = failure.loading && failure.place.rfind("in ", 0) != 0
                           ? "the plug-in did not finish loading within " + std::string(seconds) + " s"
                           : what + " " + FrameText(frame) + " did not return within " + seconds + " s" +
                                 (lastGood.empty() ? "" : " (" + lastGood + ")");
    } else if (exited) {
        failure.cause = "exit(" + std::to_string(control.exitStatus) + ")";
        const std::string when = failure.loading ? "while it was being loaded" : FrameText(frame);
        const std::string at = failure.place.rfind("in DLL_", 0) == 0 ? failure.place + " " + when : when;
        failure.line = "the plug-in called " + failure.cause + " " + at + (lastGood.empty() ? "" : " (" + lastGood + ")");
    } else {
        failure.cause = SignalCause(control);
        const std::string cause = failure.cause + (lastGood.empty() ? "" : "; " + lastGood);
        const bool inPlugin = failure.place.rfind("in DLL_", 0) == 0 || failure.loading;
        if (failure.loading) {
            failure.line = "the plug-in crashed " + failure.place + " (" + failure.cause + ")";
        } else if (inPlugin) {
            failure.line = "the plug-in crashed " + failure.place + " " + FrameText(frame) + " (" + cause + ")";
        } else {
            failure.line = "the frame crashed " + failure.place + " " + FrameText(frame) + " (" + cause + ")";
            if (failure.place.find("boss shot") != std::string::npos) {
                failure.line += ": the plug-in's shotCount runs past its shots array";
            }
        }
    }
    if (!where.empty()) failure.line += ": " + where;
    return failure;
}

HostFailure DescribeEndedHost(int waitStatus, const HostControl& control) {
    HostFailure failure;
    SetPlace(control, false, &failure);
    const std::string when = failure.loading ? "while it was being loaded" : FrameText(std::to_string(failure.frame));
    const std::string where = failure.place.rfind("in DLL_", 0) == 0 ? failure.place + " " + when : when;
    if (WIFEXITED(waitStatus)) {
        const int status = WEXITSTATUS(waitStatus);
        if (status == 70 || status == 71) {
            failure.kind = HostFailureKind::kBroken;
            failure.cause = "the host broke off with status " + std::to_string(status);
            failure.line = "the plug-in host ended on a fault of the lab's own (status " +
                           std::to_string(status) + ")";
            return failure;
        }
        failure.kind = HostFailureKind::kExited;
        failure.cause = "exit(" + std::to_string(status) + ")";
        const std::string lastGood = LastGoodText(failure);
        failure.line = "the plug-in called exit(" + std::to_string(status) + ") " + where +
                       (lastGood.empty() ? "" : " (" + lastGood + ")");
    } else if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        failure.kind = HostFailureKind::kKilled;
        failure.cause = "killed by signal " + std::to_string(signal);
        failure.line = "the plug-in host was killed by signal " + std::to_string(signal) +
                       (signal == SIGKILL ? " (out of memory?)" : "") + " " + where;
    } else {
        failure.kind = HostFailureKind::kBroken;
        failure.line = "the plug-in host ended " + where;
    }
    return failure;
}

std::string FailureReport(const HostFailure& failure) {
    std::string text = failure.line + "\n";
    for (std::size_t i = 0; i < failure.backtrace.size(); ++i) {
        // The line for the lab's own frames is no frame of its own.
        const bool summary = failure.backtrace[i].rfind("... ", 0) == 0;
        text += (summary ? "    " : "    #" + std::to_string(i) + " ") + failure.backtrace[i] + "\n";
    }
    return text;
}
