#include "lab/dodge/fight_play.h"

#include <algorithm>

namespace {

void TakeFailure(HostProcess* process, HostFailure* failure, std::string* error) {
    *failure = process->failure;
    if (error->empty()) *error = process->failure.line;
    if (error->empty()) *error = "the plug-in host is gone";
}

}  // namespace

bool PlayPads(HostProcess* process, const HostOversight& oversight, const std::uint8_t* pads, int count,
              const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
              std::string* error) {
    if (seen->track.playerX.empty()) seen->track = EmptyTrack(process->frame + 1);
    if (count <= 0) return true;
    HostRunOptions options;
    options.values = play.values;
    options.checkpointInterval = 1;
    options.stopFlags = play.stopOnHit ? static_cast<std::uint32_t>(kRunStopOnPlayerHit) : 0u;
    HostRunResult result;
    if (!RunHostFrames(process, oversight, pads, count, options, &result)) {
        TakeFailure(process, failure, error);
        return false;
    }
    const std::size_t frames = std::min(result.frames.size(), result.checkpoints.size());
    for (std::size_t i = 0; i < frames; ++i) {
        const HostCheckpointSeen& checkpoint = result.checkpoints[i];
        const int hits = result.frames[i].hitsOnPlayer;
        StateHashes hashes{};
        for (int g = 0; g < kStateGroupCount; ++g) hashes.group[g] = checkpoint.hashes.group[g];
        seen->hashes.push_back(hashes);
        seen->hitsOnPlayer.push_back(hits);
        if (play.values && !checkpoint.values.empty()) {
            AppendToTrack(&seen->track, shape, checkpoint.groupSizes, checkpoint.values.data(), hits);
        }
    }
    return true;
}

HostProcess* ForkToPlay(HostProcess* process, const HostOversight& oversight, HostFailure* failure, std::string* error) {
    HostProcess* forked = ForkHost(process, oversight, error);
    if (forked == nullptr && process->ended) TakeFailure(process, failure, error);
    return forked;
}

HostProcess* ReplayedFork(HostProcess* base, const HostOversight& oversight, const std::vector<std::uint8_t>& pads,
                          HostFailure* failure, std::string* error) {
    HostProcess* forked = ForkToPlay(base, oversight, failure, error);
    if (forked == nullptr || pads.empty()) return forked;
    HostRunResult result;
    if (!RunHostFrames(forked, oversight, pads.data(), static_cast<int>(pads.size()), HostRunOptions{}, &result) ||
        forked->frame != base->frame + static_cast<int>(pads.size())) {
        TakeFailure(forked, failure, error);
        EndHost(forked);
        return nullptr;
    }
    return forked;
}

bool PlayOnFork(HostProcess* process, const HostOversight& oversight, const std::vector<std::uint8_t>& pads,
                const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
                std::string* error, int* forks) {
    HostProcess* forked = ForkToPlay(process, oversight, failure, error);
    if (forked == nullptr) return false;
    ++*forks;
    const bool ok = PlayPads(forked, oversight, pads.data(), static_cast<int>(pads.size()), shape, play, seen, failure, error);
    EndHost(forked);
    return ok;
}

int FirstHitFrame(const FightSeen& seen, int firstFrame) {
    for (std::size_t i = 0; i < seen.hitsOnPlayer.size(); ++i) {
        if (seen.hitsOnPlayer[i] > 0) return firstFrame + static_cast<int>(i);
    }
    return -1;
}
