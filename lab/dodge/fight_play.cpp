#include "lab/dodge/fight_play.h"

#include <algorithm>

namespace {

void TakeFailure(FightProcess* process, HostFailure* failure, std::string* error) {
    *failure = process->failure;
    if (error->empty()) *error = process->failure.line;
    if (error->empty()) *error = "the plug-in host is gone";
}

}  // namespace

bool PlayPads(FightProcess* process, const FightWatch& watch, const std::uint8_t* pads, int count,
              const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
              std::string* error) {
    if (seen->track.playerX.empty()) seen->track = EmptyTrack(process->frame + 1);
    if (count <= 0) return true;
    FightRunOptions options;
    options.values = play.values;
    options.checkpointInterval = 1;
    options.stopFlags = play.stopOnHit ? static_cast<std::uint32_t>(kRunStopOnPlayerHit) : 0u;
    FightRunResult result;
    if (!RunFight(process, watch, pads, count, options, &result)) {
        TakeFailure(process, failure, error);
        return false;
    }
    const std::size_t frames = std::min(result.frames.size(), result.checkpoints.size());
    for (std::size_t i = 0; i < frames; ++i) {
        const FightCheckpointSeen& checkpoint = result.checkpoints[i];
        const int hits = result.frames[i].hitsOnPlayer;
        StateHashes hashes{};
        for (int g = 0; g < kStateGroupCount; ++g) hashes.group[g] = checkpoint.hashes.group[g];
        seen->hashes.push_back(hashes);
        seen->hitsOnPlayer.push_back(hits);
        if (play.values && !checkpoint.values.empty()) {
            TrackAppend(&seen->track, shape, checkpoint.groupSizes, checkpoint.values.data(), hits);
        }
    }
    return true;
}

FightProcess* CopyFight(FightProcess* process, const FightWatch& watch, HostFailure* failure, std::string* error) {
    FightProcess* copy = ForkFight(process, watch, error);
    if (copy == nullptr && process->ended) TakeFailure(process, failure, error);
    return copy;
}

FightProcess* ReplayedCopy(FightProcess* base, const FightWatch& watch, const std::vector<std::uint8_t>& pads,
                           HostFailure* failure, std::string* error) {
    FightProcess* copy = CopyFight(base, watch, failure, error);
    if (copy == nullptr || pads.empty()) return copy;
    FightRunResult result;
    if (!RunFight(copy, watch, pads.data(), static_cast<int>(pads.size()), FightRunOptions{}, &result) ||
        copy->frame != base->frame + static_cast<int>(pads.size())) {
        TakeFailure(copy, failure, error);
        EndFight(copy);
        return nullptr;
    }
    return copy;
}

bool PlayOnCopy(FightProcess* process, const FightWatch& watch, const std::vector<std::uint8_t>& pads,
                const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
                std::string* error, int* copies) {
    FightProcess* copy = CopyFight(process, watch, failure, error);
    if (copy == nullptr) return false;
    ++*copies;
    const bool ok = PlayPads(copy, watch, pads.data(), static_cast<int>(pads.size()), shape, play, seen, failure, error);
    EndFight(copy);
    return ok;
}

int FirstHitFrame(const FightSeen& seen, int firstFrame) {
    for (std::size_t i = 0; i < seen.hitsOnPlayer.size(); ++i) {
        if (seen.hitsOnPlayer[i] > 0) return firstFrame + static_cast<int>(i);
    }
    return -1;
}
