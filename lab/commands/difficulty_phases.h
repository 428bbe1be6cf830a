// The phases `difficulty` reports on: the stretches of a fight between the
// frames a watched value of the boss changes at, or given frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/session/host_session.h"

struct PhaseSpan {
    int from;   // the frame the phase starts from (its first frame is from + 1)
    int to;     // its last frame
    nlohmann::json value;  // the watched value in the phase (null: not watched, or unreadable)
};

// Phases from frames F1 < F2 < ... (the frames they start from) to `total`.
// False with *error when a frame is not one of the fight's.
bool PhasesFromFrames(std::vector<int> starts, int total, std::vector<PhaseSpan>* phases, std::string* error);

// Phases from the changes of a watched number: the session plays `input`
// from frame 0 reading `name` after every frame, and a phase begins where
// the value after a frame differs from the one after the frame before. The
// first phase starts at frame 0. False with *status (the report printed).
bool PhasesFromWatch(HostSession* session, const std::string& name, const std::vector<std::uint8_t>& input,
                     std::vector<PhaseSpan>* phases, int* status);
