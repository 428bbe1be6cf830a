#include "lab/workbench/owned_host.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// As `nice -n 10`: well behind the window, still ahead of whatever runs
// niced further.
constexpr int kBackgroundNice = 10;

}  // namespace

bool ForkOwnedFight(HostSession* session, int frame, OwnedFight* owned, std::string* error) {
    EndOwnedFight(owned);
    const FightWatch watch = HostSessionWatch(session);
    if (watch.boss == nullptr || !DuplicateBossFileCopy(*watch.boss, &owned->boss, error)) {
        if (watch.boss == nullptr) *error = "the session has no boss loaded";
        return false;
    }
    owned->hangSeconds = watch.hangSeconds;
    owned->fight = ForkSessionAt(session, frame, error);
    if (owned->fight == nullptr) {
        ReleaseBossFileCopy(&owned->boss);
        return false;
    }
    return true;
}

void LowerOwnedFightPriority(const OwnedFight& owned) {
    // On Linux the nice value belongs to each thread, and threads started
    // later inherit it. Failing to lower it only costs the window's rhythm.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
    if (owned.fight != nullptr) setpriority(PRIO_PROCESS, static_cast<id_t>(owned.fight->pid), kBackgroundNice);
}

FightWatch OwnedFightWatch(const OwnedFight& owned) {
    FightWatch watch;
    watch.hangSeconds = owned.hangSeconds;
    watch.boss = &owned.boss;
    return watch;
}

void InterruptOwnedFight(const OwnedFight& owned) {
    // Only the control block is touched: the process record is the running
    // thread's. The block stays mapped until EndOwnedFight, which comes after
    // that thread has been joined.
    if (owned.fight != nullptr) ControlOf(owned.fight->control)->cancel.store(1);
}

void EndOwnedFight(OwnedFight* owned) {
    EndFight(owned->fight);
    owned->fight = nullptr;
    ReleaseBossFileCopy(&owned->boss);
}
