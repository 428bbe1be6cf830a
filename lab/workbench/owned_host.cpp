#include "lab/workbench/owned_host.h"

#include <sys/resource.h>
#include <unistd.h>

#include "lab/session/session_forks.h"

namespace {

// As `nice -n 10`: well behind the window, still ahead of whatever runs
// niced further.
constexpr int kBackgroundNice = 10;

}  // namespace

bool ForkOwnedHost(HostSession* session, int frame, OwnedHost* owned, std::string* error) {
    EndOwnedHost(owned);
    const HostOversight oversight = HostSessionOversight(session);
    if (oversight.boss == nullptr || !DuplicateSealedBoss(*oversight.boss, &owned->boss, error)) {
        if (oversight.boss == nullptr) *error = "the session has no boss loaded";
        return false;
    }
    owned->hangSeconds = oversight.hangSeconds;
    owned->host = ForkSessionAt(session, frame, error);
    if (owned->host == nullptr) {
        ReleaseSealedBoss(&owned->boss);
        return false;
    }
    return true;
}

void LowerOwnedHostPriority(const OwnedHost& owned) {
    // On Linux the nice value belongs to each thread, and threads started
    // later inherit it. Failing to lower it only costs the window's rhythm.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    if (owned.host != nullptr) setpriority(PRIO_PROCESS, static_cast<id_t>(owned.host->pid), kBackgroundNice);
}

HostOversight OwnedHostOversight(const OwnedHost& owned) {
    HostOversight oversight;
    oversight.hangSeconds = owned.hangSeconds;
    oversight.boss = &owned.boss;
    return oversight;
}

void InterruptOwnedHost(const OwnedHost& owned) {
    // Only the control block is touched: the process record is the running
    // thread's. The block stays mapped until EndOwnedHost, which comes after
    // that thread has been joined.
    if (owned.host != nullptr) ControlOf(owned.host->control)->cancel.store(1);
}

void EndOwnedHost(OwnedHost* owned) {
    EndHost(owned->host);
    owned->host = nullptr;
    ReleaseSealedBoss(&owned->boss);
}
