#include "lab/commands/session_setup.h"

#include <cstdio>

#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/session/host_failure.h"

void PrintError(const std::string& message) {
    std::fprintf(stderr, "veldrake-lab: %s\n", message.c_str());
}

void PrintFailure(const HostFailure& failure) {
    std::fprintf(stderr, "veldrake-lab: %s", FailureReport(failure).c_str());
}

HostSession* OpenHeadlessSession(const std::string& bossPath, const HostSessionOptions& options,
                                 int* exitStatus) {
    HostOpenFailure how = HostOpenFailure::kNone;
    std::string error;
    HostFailure failure;
    HostSession* session = OpenHostSession(bossPath, options, &how, &error, &failure);
    if (session != nullptr) {
        *exitStatus = kLabExitOk;
        return session;
    }
    switch (how) {
        case HostOpenFailure::kCrashed:
            PrintFailure(failure);
            *exitStatus = kLabExitCrashed;
            break;
        case HostOpenFailure::kNoHost:
            PrintError(error);
            *exitStatus = kLabExitBadInput;
            break;
        case HostOpenFailure::kInterrupted:
            PrintError(std::string("stopped by ") + StopSignalName(StopSignal()) + " while the plug-in was being loaded");
            *exitStatus = 128 + StopSignal();
            return nullptr;
        default:
            PrintError(error);
            *exitStatus = kLabExitBadBoss;
            break;
    }
    return nullptr;
}

void CloseHeadlessSession(HostSession* session) { CloseHostSession(session); }

bool FinishHeadless(HostSession* session, int* exitStatus, bool report) {
    for (;;) {
        if (const int signal = StopSignal()) {
            // Where the host is, not where its last progress report was.
            std::string inExport;
            const int frame = HostSessionLiveFrame(session, &inExport);
            PrintError(std::string("stopped by ") + StopSignalName(signal) + " at frame " + std::to_string(frame) +
                       (inExport.empty() ? ""
                                         : ", while " + inExport + " was making frame " + std::to_string(frame + 1)));
            *exitStatus = 128 + signal;
            return false;
        }
        switch (PollHostSession(session, 50)) {
            case HostPoll::kIdle:
            case HostPoll::kDone: return true;
            case HostPoll::kBusy: continue;
            case HostPoll::kHostFailed:
                if (report) PrintFailure(HostSessionFailure(session));
                *exitStatus = kLabExitCrashed;
                return false;
            case HostPoll::kFailed:
                PrintError(HostSessionError(session));
                *exitStatus = kLabExitBadInput;
                return false;
        }
    }
}
