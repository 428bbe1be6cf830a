#include "lab/host/host_guard.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "lab/wire/protocol.h"
#include "lab/wire/shared_memory.h"

namespace {

HostControl* volatile g_control = nullptr;
volatile int g_channel = -1;

void OnFatal(int signal, siginfo_t* info, void* context) {
    HostControl* control = g_control;
    if (control == nullptr) _exit(128 + signal);
    // A second fault while the first is being written up: the lab already
    // knows (or will, from the death mark); just wait to be ended.
    if (control->death.load() == static_cast<int>(HostDeath::kNone)) {
        control->signal = signal;
        control->signalCode = info != nullptr ? info->si_code : 0;
        control->faultAddress =
            info != nullptr ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
        if (context != nullptr) CaptureThreadRegisters(context, &control->registers);
        // glibc's walk goes through the signal frame into the interrupted
        // code; the library it needs was loaded at start (InstallHostGuard).
        control->pcCount = backtrace(reinterpret_cast<void**>(control->pcs), kHostMaxPcs);
        const bool hang = signal == HostHangSignal();
        const bool exited = signal == HostExitSignal();
        control->death.store(static_cast<int>(hang ? HostDeath::kHang : exited ? HostDeath::kExit : HostDeath::kSignal));
        const HostMessageHeader header{HostMessage::kCrashed, 0};
        const ssize_t ignored = write(g_channel, &header, sizeof header);
        (void)ignored;
    }
    sigset_t all;
    sigfillset(&all);
    for (;;) sigsuspend(&all);
}

// Before abort: which exception was not caught, for the report.
void OnTerminate() {
    HostControl* control = g_control;
    if (control != nullptr) {
        std::string text = "terminate called without an active exception";
        if (std::type_info* type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            text = std::string("uncaught exception ") + (status == 0 && readable ? readable : type->name());
            std::free(readable);
            try {
                throw;
            } catch (const std::exception& e) {
                // std::bad_alloc's what() is only its own name again.
                if (text.find(e.what()) == std::string::npos) text += std::string(": ") + e.what();
            } catch (...) {
            }
        }
        std::snprintf(control->exception, sizeof control->exception, "%s", text.c_str());
    }
    std::abort();
}

}  // namespace

void OnPluginExit(int status) {
    HostControl* control = g_control;
    if (control == nullptr) _exit(status);
    control->exitStatus = status;
    raise(HostExitSignal());
    // Only when the signal could not be raised.
    _exit(status);
}

void SetHostGuardTarget(HostControl* control, int channel) {
    g_control = control;
    g_channel = channel;
}

void InstallHostGuard(HostControl* control, int channel) {
    SetHostGuardTarget(control, channel);
    // backtrace() loads the unwinder the first time it runs; that must not
    // happen inside a fault handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    static char alternateStack[256 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU,
                       SIGXFSZ, HostHangSignal(), HostExitSignal()}) {
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(OnTerminate);
}
