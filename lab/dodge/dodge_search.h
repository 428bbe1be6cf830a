// The search for a path through a fight whose boss answers the player:
// best-first over forks of the plug-in host, each node a host standing at
// a frame of a path with no hit so far.
//
// A node is worked on in one step. From what the fight showed in the frames
// after it (the track of the run that made it), the exact sweep plans a few
// paths that keep clear of those shots, with wide to no margins; each plan
// is then played on a fresh fork of the node's host, so the plug-in answers
// it as it would answer a player (aimed shots follow the path played, not
// the plan's guess). A plan with no hit in its first `segment` frames makes
// a child node there; the run goes on `lookahead` frames past it to show the
// child what comes next, and the danger of those frames ranks it among its
// siblings. When every plan is hit, what the runs showed replaces the old
// track and the node plans again, a few times at most.
//
// The deepest node is worked on first (the least danger among equals), so
// the search dives and backs up to the nearest untried sibling when a
// branch dies. Only `maxOpen` nodes wait at once, each with its own host;
// the shallowest and most dangerous go first. Nothing in it reads a clock:
// the same boss and start give the same nodes in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_play.h"
#include "lab/dodge/fight_track.h"
#include "lab/session/host_calls.h"

struct SearchSettings {
    int segment = 12;     // frames a node adds to its parent's path
    int lookahead = 90;   // frames a plan looks ahead (aimed shots cross the playfield in about that)
    int maxOpen = 64;     // nodes waiting, each holding a host
    int replans = 3;      // new plans for a node whose plans were all hit
};

struct SearchStart : DodgeFrom {
    FightTrack ahead;     // what the fight showed after startFrame on some input
};

enum class SearchState {
    kRunning,    // nodes are waiting
    kFound,      // a path reaches the goal without a hit
    kExhausted,  // every node died
    kFailed,     // a host failed (the plug-in crashed or hung) or none could be made
};

struct DodgeSearch;

DodgeSearch* StartSearch(const SearchStart& start, const SearchSettings& settings);
void EndSearch(DodgeSearch* search);

// Works on the best waiting node.
SearchState StepSearch(DodgeSearch* search);

struct SearchOutcome {
    bool found = false;
    // Pads after the start frame: to the goal when found; else the path that
    // went longest before a hit, up to and with the frame of that hit.
    std::vector<std::uint8_t> path;
    int firstHit = -1;  // that frame, -1 when found
    int nodes = 0;      // nodes worked on
    int forks = 0;     // hosts forked
};

// Ends the search where it stands. When no path was found, the best waiting
// node plays on (its look-ahead, then still) to its first hit, or to the
// goal: it may still get there.
SearchOutcome FinishSearch(DodgeSearch* search);

// How far it got: the deepest frame a node stands at, and its counts.
int SearchDeepestFrame(const DodgeSearch* search);
int SearchNodes(const DodgeSearch* search);
int SearchForks(const DodgeSearch* search);

// When kFailed: the host's failure (kind kNone when no host failed) and the
// one-line reason.
const HostFailure& SearchFailure(const DodgeSearch* search);
const std::string& SearchError(const DodgeSearch* search);
