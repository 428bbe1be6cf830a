#include "lab/session/snapshot_policy.h"

#include <algorithm>

#include "lab/session/host_process.h"

namespace {

int AllowedGap(const SnapshotPolicy& policy, int frame, int focus) {
    const int distance = frame > focus ? frame - focus : focus - frame;
    return std::max(policy.spacing, distance / 8);
}

// Keeps snapshots dense near the frame worked on and sparse far from it:
// one whose neighbours lie within the gap allowed at its distance goes, and
// so does the most crowded one while there are too many. Frame 0 stays.
void ThinSnapshots(std::vector<Snapshot>* snapshots, const SnapshotPolicy& policy, int focus) {
    auto& list = *snapshots;
    auto crowding = [&](std::size_t i) {
        const int span = list[i + 1].frame - list[i - 1].frame;
        return static_cast<double>(span) / AllowedGap(policy, list[i].frame, focus);
    };
    for (;;) {
        std::size_t victim = 0;
        double lowest = 0;
        for (std::size_t i = 1; i + 1 < list.size(); ++i) {
            if (list[i].frame == policy.keep) continue;
            const double c = crowding(i);
            if (victim == 0 || c < lowest) {
                victim = i;
                lowest = c;
            }
        }
        const bool tooMany = static_cast<int>(list.size()) > std::max(policy.most, 2);
        if (victim == 0 || (lowest > 1.0 && !tooMany)) return;
        EndHost(list[victim].process);
        list.erase(list.begin() + static_cast<long>(victim));
    }
}

}  // namespace

void AddSnapshot(std::vector<Snapshot>* snapshots, HostProcess* process, int frame, const SnapshotPolicy& policy,
                 int focus) {
    auto at = std::lower_bound(snapshots->begin(), snapshots->end(), frame,
                               [](const Snapshot& a, int f) { return a.frame < f; });
    if (at != snapshots->end() && at->frame == frame) {
        EndHost(process);  // one of that frame is enough
        return;
    }
    snapshots->insert(at, Snapshot{process, frame});
    ThinSnapshots(snapshots, policy, focus);
}

std::vector<std::int32_t> WantedSnapshots(const std::vector<Snapshot>& snapshots, const SnapshotPolicy& policy,
                                          int from, int to, int focus) {
    std::vector<std::int32_t> wanted;
    const int spacing = policy.spacing;
    if (spacing <= 0) return wanted;
    int previous = -1;
    for (const Snapshot& snapshot : snapshots) {
        if (snapshot.frame <= from) previous = snapshot.frame;
    }
    std::size_t nextExisting = 0;
    for (int m = (from / spacing + 1) * spacing; m <= to; m += spacing) {
        while (nextExisting < snapshots.size() && snapshots[nextExisting].frame <= m) {
            previous = std::max(previous, snapshots[nextExisting].frame);
            ++nextExisting;
        }
        if (previous >= 0 && m - previous < AllowedGap(policy, m, focus)) continue;
        wanted.push_back(m);
        previous = m;
    }
    if (policy.keep > from && policy.keep <= to &&
        std::none_of(snapshots.begin(), snapshots.end(), [&](const Snapshot& s) { return s.frame == policy.keep; }) &&
        std::find(wanted.begin(), wanted.end(), policy.keep) == wanted.end()) {
        wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), policy.keep), policy.keep);
    }
    return wanted;
}

Snapshot* BestSnapshot(std::vector<Snapshot>* snapshots, int frame) {
    Snapshot* best = nullptr;
    for (Snapshot& snapshot : *snapshots) {
        if (snapshot.frame <= frame) best = &snapshot;
    }
    return best;
}

void DropSnapshot(std::vector<Snapshot>* snapshots, Snapshot* snapshot) {
    const auto index = snapshot - snapshots->data();
    EndHost(snapshot->process);
    snapshots->erase(snapshots->begin() + index);
}

void DropSnapshotsAfter(std::vector<Snapshot>* snapshots, int frame) {
    for (auto it = snapshots->begin(); it != snapshots->end();) {
        if (it->frame > frame) {
            EndHost(it->process);
            it = snapshots->erase(it);
        } else {
            ++it;
        }
    }
}

void DropAllSnapshots(std::vector<Snapshot>* snapshots) {
    for (Snapshot& snapshot : *snapshots) EndHost(snapshot.process);
    snapshots->clear();
}
