#include "lab/commands/session_setup.h"

#include <cstdio>

#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/engine/session.h"

void PrintError(const std::string& message) {
    std::fprintf(stderr, "veldrake-lab: %s\n", message.c_str());
}

LabSession* OpenHeadlessSession(const std::string& bossPath, int* exitStatus) {
    std::string error;
    if (!StartHeadlessKit(&error)) {
        PrintError(error);
        *exitStatus = kLabExitBadInput;
        return nullptr;
    }
    LabSession* session = SessionOpen(bossPath, &error);
    if (!session) {
        PrintError(error);
        EndHeadlessKit();
        *exitStatus = kLabExitBadBoss;
        return nullptr;
    }
    *exitStatus = kLabExitOk;
    return session;
}

void CloseHeadlessSession(LabSession* session) {
    // The bench's order: the kit ends before the boss is handed back.
    EndHeadlessKit();
    SessionClose(session);
}
