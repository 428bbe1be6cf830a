#include "lab/session/session_forks.h"

#include "lab/session/host_calls.h"
#include "lab/session/host_session_state.h"

HostOversight HostSessionOversight(const HostSession* s) { return SessionOversight(s); }

HostProcess* ForkSessionHost(HostSession* s, std::string* error) {
    if (s->op.kind != OpKind::kNone || s->lineage.host == nullptr) {
        *error = "the session's plug-in host is busy or gone";
        return nullptr;
    }
    return ForkHost(s->lineage.host, SessionOversight(s), error);
}

HostProcess* ForkSessionAt(HostSession* s, int frame, std::string* error) {
    if (s->op.kind != OpKind::kNone) {
        *error = "the session's plug-in host is busy";
        return nullptr;
    }
    for (;;) {
        Snapshot* best = BestSnapshot(&s->lineage.snapshots, frame);
        if (best == nullptr) {
            *error = "no copy of the fight at or before frame " + std::to_string(frame) + " is left";
            return nullptr;
        }
        HostProcess* forked = ForkHost(best->process, SessionOversight(s), error);
        // A snapshot found gone is dropped, as a seek drops it, and the next
        // best is tried: left in the list it would fail the session's next seek.
        if (forked != nullptr || !best->process->ended) return forked;
        DropSnapshot(&s->lineage.snapshots, best);
    }
}

HostProcess* ForkSessionStart(HostSession* s, std::string* error) { return ForkSessionAt(s, 0, error); }
