// Playing pads on a plug-in host for the dodge, and reading back what each
// frame did: the track of shots and player, and the state hashes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/dodge/fight_track.h"
#include "lab/engine/state_values.h"
#include "lab/session/host_calls.h"

// Where a dodge's work on forks of the host starts: a host standing at a frame
// (copied, never run or ended), the player's shape and place there, the
// frame to get through to, and whether the player holds fire.
struct DodgeFrom {
    HostProcess* root;
    HostOversight oversight;
    int startFrame;
    int goalFrame;
    PlayerShape shape;
    int startX;
    int startY;
    bool fire;
};

struct FightPlay {
    bool values = true;       // the track is filled (false: hashes and hits only)
    bool stopOnHit = false;   // the run ends after the first frame with a hit on the player
};

struct FightSeen {
    FightTrack track;                 // with values: frames the run covered
    std::vector<StateHashes> hashes;  // one per frame run
    std::vector<int> hitsOnPlayer;    // one per frame run
};

// Runs `count` pads on `process` from where it stands, adding each frame to
// *seen. False when the host failed or could not be asked: *failure (kind
// set when the host ended) and *error say why.
bool PlayPads(HostProcess* process, const HostOversight& oversight, const std::uint8_t* pads, int count,
              const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
              std::string* error);

// The same on a fork of `process`, which stays where it is; the fork is
// ended afterwards. *forks counts the fork made.
bool PlayOnFork(HostProcess* process, const HostOversight& oversight, const std::vector<std::uint8_t>& pads,
                const PlayerShape& shape, const FightPlay& play, FightSeen* seen, HostFailure* failure,
                std::string* error, int* forks);

// A fork of `process`, or null with *failure / *error set.
HostProcess* ForkToPlay(HostProcess* process, const HostOversight& oversight, HostFailure* failure, std::string* error);

// A fork of `base` that has played `pads` (no checkpoints: as fast as the
// plug-in goes), standing at base->frame + pads.size(). Null with *failure
// / *error set.
HostProcess* ReplayedFork(HostProcess* base, const HostOversight& oversight, const std::vector<std::uint8_t>& pads,
                          HostFailure* failure, std::string* error);

// The first frame of *seen (counted from `firstFrame`, the frame after the
// start) with a hit on the player, -1 none.
int FirstHitFrame(const FightSeen& seen, int firstFrame);
