// What `difficulty` prints: one row a phase, as JSON (the form the phases'
// workers hand back) and as a table, and which rows break the author's
// bounds. Everything here depends only on the answers and the options, so
// the same boss gives the same bytes however many workers ran.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/commands/difficulty_phases.h"
#include "lab/dodge/dodge.h"

struct DifficultyBounds {
    int maxHorizon = -1;       // frames; -1: none
    double minClearance = -1;  // pixels; < 0: none
    double minRoom = -1;       // percent; < 0: none
};

// A phase's row: its frames and value, the dodge's answer (dodgeable and
// how, the least look-ahead, clearance, least room, shots in play), and its
// files.
nlohmann::json PhaseRowJson(int number, const PhaseSpan& phase, const DodgeAnswer& answer, const std::string& path,
                            const std::string& picture);

// Why a row breaks the bounds (a phase that is not dodgeable always does):
// one sentence each, none when it keeps them.
std::vector<std::string> PhaseBreaks(const nlohmann::json& row, const DifficultyBounds& bounds);

nlohmann::json BoundsJson(const DifficultyBounds& bounds);

// The report as a table, from its JSON.
std::string DifficultyText(const nlohmann::json& report);
