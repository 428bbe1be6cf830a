#include "lab/commands/dodge_report.h"

#include <filesystem>

#include <nlohmann/json.hpp>

std::string DodgeRecordingPath(const std::string& bossPath, const std::string& out) {
    if (!out.empty()) return out;
    std::filesystem::path boss(bossPath);
    std::string name = boss.filename().string();
    if (boss.extension() == ".so") name = boss.stem().string();
    return (boss.parent_path() / (name + ".dodge.vrec")).string();
}

std::string DodgePicturePath(const std::string& recordingPath) {
    std::filesystem::path path(recordingPath);
    if (path.extension() == ".vrec") return path.replace_extension(".png").string();
    return recordingPath + ".png";
}

namespace {

std::string Frames(int first, int last) {
    // An en dash between the frames, as the lab's documentation writes a range.
    return first == last ? "frame " + std::to_string(first)
                         : "frames " + std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string How(const DodgeAnswer& answer) {
    if (answer.proved) {
        return "exact sweep: the boss and its shots do not depend on the player's input" +
               std::string(answer.independentUntil >= answer.goalFrame
                               ? ""
                               : " up to frame " + std::to_string(answer.independentUntil));
    }
    std::string how = "search over copies of the plug-in host (" + std::to_string(answer.nodes) + " nodes, " +
                      std::to_string(answer.forks) + " copies): ";
    if (answer.independentUntil >= answer.goalFrame) {
        how += "the player stands outside the playfield, where the exact sweep does not go";
    } else if (answer.independentUntil <= answer.startFrame) {
        how += "the boss answers the player's input from the first frame";
    } else {
        how += "the boss answers the player's input from frame " + std::to_string(answer.independentUntil + 1);
    }
    return how;
}

}  // namespace

std::string DodgeText(const DodgeAnswer& answer, const DodgeReport& report) {
    std::string text;
    const int first = answer.startFrame + 1;
    if (answer.dodgeable) {
        text += "dodgeable: a path with no hit for " + Frames(first, answer.goalFrame) + "\n";
        text += "path      " + report.recordingPath + "\n";
    } else {
        const int frame = answer.firstUnavoidableFrame;
        text += "not dodgeable from frame " + std::to_string(frame) +
                (answer.proved ? " (proved)\n" : " (not found within the search)\n");
        text += "best path " + report.recordingPath;
        text += frame > first ? " (no hit for " + Frames(first, frame - 1) + ", hit at frame " + std::to_string(frame) + ")\n"
                              : " (hit at frame " + std::to_string(frame) + ")\n";
        if (!report.picturePath.empty()) text += "picture   " + report.picturePath + "\n";
    }
    text += "how       " + How(answer) + "\n";
    if (answer.budgetCut) {
        const std::string budget = nlohmann::json(report.budgetSeconds).dump();
        text += answer.dodgeable
                    ? "budget    the search was cut at its budget of " + budget +
                          " s and its best branch then played on to the end without a hit: another budget may give another path\n"
                    : "budget    the search was cut at its budget of " + budget +
                          " s: this answer depends on the budget, and a larger --budget may find a path\n";
    }
    return text;
}

std::string DodgeJson(const DodgeAnswer& answer, const DodgeReport& report) {
    nlohmann::json out = {
        {"boss", report.bossPath},
        {"digest", report.digest},
        {"from_frame", answer.startFrame},
        {"frames", answer.goalFrame - answer.startFrame},
        {"fire", report.fire},
        {"dodgeable", answer.dodgeable},
        {"proved", answer.proved},
        {"first_unavoidable_frame", answer.dodgeable ? nlohmann::json(nullptr) : nlohmann::json(answer.firstUnavoidableFrame)},
        {"path", report.recordingPath},
        {"picture", report.picturePath.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.picturePath)},
        {"method", answer.proved ? "exact" : "search"},
        {"player_independent_until", answer.independentUntil},
        {"search", {{"nodes", answer.nodes},
                    {"copies", answer.forks},
                    {"budget_seconds", report.budgetSeconds},
                    {"cut_by_budget", answer.budgetCut}}},
    };
    if (!report.fromPath.empty()) out["from_recording"] = report.fromPath;
    return out.dump(2) + "\n";
}
