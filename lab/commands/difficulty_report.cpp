#include "lab/commands/difficulty_report.h"

#include <algorithm>
#include <cstdio>

#include "lab/commands/dodge_report.h"

namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A bound as it was given: 4, 2.5.
std::string Number(double value) {
    if (value == static_cast<double>(static_cast<long long>(value))) return std::to_string(static_cast<long long>(value));
    return nlohmann::json(value).dump();
}

std::string Frames(int first, int last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "\u2013" + std::to_string(last);
}

// Characters, not bytes: the en dash is three.
std::size_t Width(const std::string& text) {
    std::size_t width = 0;
    for (unsigned char c : text) width += (c & 0xC0) != 0x80;
    return width;
}

std::string Dodgeable(const nlohmann::json& row) {
    // A path is shown, never proved: the sweep's ("exact") or the search's.
    if (row["dodgeable"].get<bool>()) return row["method"] == "exact" ? "exact" : "found";
    return std::string("no, from ") + std::to_string(row["first_unavoidable_frame"].get<int>()) +
           (row["proved"].get<bool>() ? " (proved)" : " (not found)");
}

std::string LookAheadCell(const nlohmann::json& row) {
    const nlohmann::json& look = row["look_ahead"];
    if (look["horizon"].is_null()) return "none up to the whole stretch";
    return LookAheadFrames(look["horizon"].get<int>()) + (look["cut_by_budget"].get<bool>() ? " (budget cut)" : "");
}

std::string ClearanceCell(const nlohmann::json& row) {
    if (row["clearance_px"].is_null()) return "none (hit)";
    const std::string px = row["clearance_px"].dump() + " px";
    if (row["clearance_frame"].is_null()) return px + " or more";
    return px + " at frame " + std::to_string(row["clearance_frame"].get<int>());
}

std::string RoomCell(const nlohmann::json& row) {
    if (row["room_least_percent"].is_null()) return "-";
    return Fixed(row["room_least_percent"].get<double>(), 1) + " % at frame " +
           std::to_string(row["room_least_frame"].get<int>());
}

std::string ShotsCell(const nlohmann::json& row) {
    return Fixed(row["shots_in_play"]["mean"].get<double>(), 1) + " mean, " +
           std::to_string(row["shots_in_play"]["most"].get<int>()) + " most";
}

std::string PhaseName(const nlohmann::json& row) {
    return "phase " + std::to_string(row["phase"].get<int>()) + " (frames " +
           Frames(row["first_frame"].get<int>(), row["last_frame"].get<int>()) + ")";
}

}  // namespace

nlohmann::json PhaseRowJson(int number, const PhaseSpan& phase, const DodgeAnswer& answer, const std::string& path,
                            const std::string& picture) {
    const bool hit = !answer.dodgeable;
    const LookAheadAnswer& look = answer.lookAhead;
    nlohmann::json tries = nlohmann::json::array();
    for (const HorizonTry& t : look.tries) tries.push_back({{"horizon", t.horizon}, {"through", t.through}});
    nlohmann::json row = {
        {"phase", number},
        {"from_frame", phase.from},
        {"first_frame", phase.from + 1},
        {"last_frame", phase.to},
        {"value", phase.value},
        {"dodgeable", answer.dodgeable},
        {"proved", answer.proved},
        {"method", answer.exact ? "exact" : "search"},
        {"first_unavoidable_frame", hit ? nlohmann::json(answer.firstUnavoidableFrame) : nlohmann::json(nullptr)},
        {"look_ahead",
         {{"horizon", look.look.horizon < 0 ? nlohmann::json(nullptr) : nlohmann::json(look.look.horizon)},
          {"seconds", look.look.horizon < 0 ? nlohmann::json(nullptr) : nlohmann::json(FrameSeconds(look.look.horizon))},
          {"reaction", look.look.reaction},
          {"exact", look.exact},
          {"tries", tries},
          {"cut_by_budget", look.budgetCut}}},
        {"tightest_frame", answer.tightest.frame < 0 ? nlohmann::json(nullptr) : nlohmann::json(answer.tightest.frame)},
        {"path", path},
        {"picture", picture.empty() ? nlohmann::json(nullptr) : nlohmann::json(picture)},
        {"search", {{"nodes", answer.nodes}, {"copies", answer.forks}, {"cut_by_budget", answer.budgetCut}}},
    };
    AddPathFigures(answer, &row);
    return row;
}

std::vector<std::string> PhaseBreaks(const nlohmann::json& row, const DifficultyBounds& bounds) {
    std::vector<std::string> breaks;
    if (!row["dodgeable"].get<bool>()) {
        breaks.push_back("not dodgeable from frame " + std::to_string(row["first_unavoidable_frame"].get<int>()) +
                         (row["proved"].get<bool>() ? " (proved)" : " (not found within the search)"));
    }
    const nlohmann::json& horizon = row["look_ahead"]["horizon"];
    if (bounds.maxHorizon >= 0) {
        if (horizon.is_null()) {
            breaks.push_back("no look-ahead up to the whole stretch gets through (--max-horizon " +
                             std::to_string(bounds.maxHorizon) + ")");
        } else if (horizon.get<int>() > bounds.maxHorizon) {
            breaks.push_back("needs a look-ahead of " + LookAheadFrames(horizon.get<int>()) + ", more than --max-horizon " +
                             std::to_string(bounds.maxHorizon));
        }
    }
    if (bounds.minClearance >= 0 && row["dodgeable"].get<bool>() &&
        row["clearance_px"].get<double>() < bounds.minClearance) {
        breaks.push_back("clearance " + ClearanceCell(row) + ", less than --min-clearance " + Number(bounds.minClearance));
    }
    if (bounds.minRoom >= 0 && !row["room_least_percent"].is_null() &&
        row["room_least_percent"].get<double>() < bounds.minRoom) {
        breaks.push_back("least room " + RoomCell(row) + ", less than --min-room " + Number(bounds.minRoom));
    }
    return breaks;
}

nlohmann::json BoundsJson(const DifficultyBounds& bounds) {
    return {{"max_horizon", bounds.maxHorizon < 0 ? nlohmann::json(nullptr) : nlohmann::json(bounds.maxHorizon)},
            {"min_clearance_px", bounds.minClearance < 0 ? nlohmann::json(nullptr) : nlohmann::json(bounds.minClearance)},
            {"min_room_percent", bounds.minRoom < 0 ? nlohmann::json(nullptr) : nlohmann::json(bounds.minRoom)}};
}

std::string DifficultyText(const nlohmann::json& report) {
    std::string text;
    const nlohmann::json& phases = report["phases"];
    text += "boss      " + report["boss"].get<std::string>() + "\n";
    text += "phases    " + std::to_string(phases.size()) + ", " + report["phases_from"].get<std::string>() + "\n";
    text += "player    " + std::string(report["fire"].get<bool>() ? "firing" : "not firing") +
            "; the look-ahead with a reaction of " + std::to_string(report["reaction"].get<int>()) + " frames\n\n";

    const bool valued = std::any_of(phases.begin(), phases.end(), [](const nlohmann::json& r) { return !r["value"].is_null(); });
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> head = {"phase", "frames"};
    if (valued) head.push_back("value");
    for (const char* name : {"dodgeable", "look-ahead", "clearance", "least room", "shots in play", "picture"}) {
        head.push_back(name);
    }
    table.push_back(head);
    for (const nlohmann::json& row : phases) {
        std::vector<std::string> cells = {std::to_string(row["phase"].get<int>()),
                                          Frames(row["first_frame"].get<int>(), row["last_frame"].get<int>())};
        if (valued) cells.push_back(row["value"].is_null() ? "-" : row["value"].dump());
        cells.push_back(Dodgeable(row));
        cells.push_back(LookAheadCell(row));
        cells.push_back(ClearanceCell(row));
        cells.push_back(RoomCell(row));
        cells.push_back(ShotsCell(row));
        cells.push_back(row["picture"].is_null() ? "-" : row["picture"].get<std::string>());
        table.push_back(cells);
    }
    std::vector<std::size_t> widths(head.size(), 0);
    for (const auto& cells : table) {
        for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], Width(cells[c]));
    }
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            line += cells[c];
            if (c + 1 < cells.size()) line += std::string(widths[c] - Width(cells[c]) + 2, ' ');
        }
        text += line + "\n";
    }
    text += "\npaths     " + report["out"].get<std::string>() +
            "/phase-N.vrec: each phase's path from frame 0; phase-N.png its tightest moment\n";
    bool broken = false;
    for (const nlohmann::json& row : phases) {
        for (const auto& why : row["breaks"]) {
            text += "breaks    " + PhaseName(row) + ": " + why.get<std::string>() + "\n";
            broken = true;
        }
    }
    if (!broken) text += "passed    every phase dodgeable and within the bounds\n";
    return text;
}
