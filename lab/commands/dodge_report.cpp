#include "lab/commands/dodge_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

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

std::string LookAheadFrames(int frames) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", FrameSeconds(frames));
    return std::to_string(frames) + (frames == 1 ? " frame (" : " frames (") + seconds + " s)";
}

nlohmann::json Pixels(int milli) {
    if (milli % 1000 == 0) return milli / 1000;
    return milli / 1000.0;
}

std::string ClearancePixels(const Clearance& clearance) {
    const std::string pixels = Pixels(clearance.gap).dump() + " px";
    return clearance.frame < 0 ? pixels + " or more" : pixels;
}

std::string RoomPercentText(const Room& room, int positions) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", RoomPercent(room, positions));
    return text;
}

void AddPathFigures(const DodgeAnswer& answer, nlohmann::json* out) {
    const bool hit = !answer.dodgeable;
    const bool roomless = answer.room.leastFrame < 0;
    (*out)["clearance_px"] = hit ? nlohmann::json(nullptr) : Pixels(answer.clearance.gap);
    (*out)["clearance_frame"] =
        hit || answer.clearance.frame < 0 ? nlohmann::json(nullptr) : nlohmann::json(answer.clearance.frame);
    (*out)["room_least_percent"] =
        roomless ? nlohmann::json(nullptr) : nlohmann::json(RoomPercent(answer.room, answer.room.least));
    (*out)["room_least_frame"] = roomless ? nlohmann::json(nullptr) : nlohmann::json(answer.room.leastFrame);
    (*out)["room_over"] = answer.exact ? "fight" : "path";
    (*out)["shots_in_play"] = {{"mean", MeanShots(answer.shotsInPlay)}, {"most", MostShots(answer.shotsInPlay)}};
}

double MeanShots(const std::vector<int>& inPlay) {
    if (inPlay.empty()) return 0;
    double sum = 0;
    for (int n : inPlay) sum += n;
    return sum / static_cast<double>(inPlay.size());
}

int MostShots(const std::vector<int>& inPlay) {
    return inPlay.empty() ? 0 : *std::max_element(inPlay.begin(), inPlay.end());
}

bool WriteRoomCsv(const std::string& path, const Room& room, std::string* error) {
    const std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (file == nullptr) {
        *error = path + ": cannot write the room file";
        return false;
    }
    std::fputs("frame,room_percent,positions,narrowest\n", file);
    for (std::size_t i = 0; i < room.positions.size(); ++i) {
        const int positions = room.positions[i];
        std::fprintf(file, "%d,%.3f,%d,%d\n", room.firstFrame + static_cast<int>(i), RoomPercent(room, positions),
                     positions, positions == room.least ? 1 : 0);
    }
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        *error = path + ": cannot write the room file";
        return false;
    }
    return true;
}

namespace {

std::string Frames(int first, int last) {
    // An en dash between the frames, as the lab's documentation writes a range.
    return first == last ? "frame " + std::to_string(first)
                         : "frames " + std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string Reaction(int frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

std::string Dependence(const DodgeAnswer& answer) {
    if (answer.independentUntil >= answer.goalFrame) {
        return "the player stands outside the playfield, where the exact sweep does not go";
    }
    if (answer.independentUntil <= answer.startFrame) return "the boss answers the player's input from the first frame";
    return "the boss answers the player's input from frame " + std::to_string(answer.independentUntil + 1);
}

std::string How(const DodgeAnswer& answer) {
    if (answer.planner && !answer.exact) {
        return "the planner on copies of the plug-in host (" + std::to_string(answer.lookAhead.forks) +
               " copies): " + Dependence(answer);
    }
    if (answer.exact) {
        return std::string(answer.planner ? "the planner on the exact sweep's fight" : "exact sweep") +
               ": the boss's shots do not depend on the player's input" +
               std::string(answer.independentUntil >= answer.goalFrame
                               ? ""
                               : " up to frame " + std::to_string(answer.independentUntil));
    }
    return "search over copies of the plug-in host (" + std::to_string(answer.nodes) + " nodes, " +
           std::to_string(answer.forks) + " copies): " + Dependence(answer);
}

std::string Tries(const LookAheadAnswer& look) {
    std::string text;
    for (const HorizonTry& t : look.tries) {
        if (!text.empty()) text += ", ";
        text += std::to_string(t.horizon) + (t.through ? " (through)" : "");
    }
    return text;
}

// The planner's own lines: what it answers, then the path.
std::string PlannerHeadline(const DodgeAnswer& answer) {
    const LookAheadAnswer& look = answer.lookAhead;
    const int first = answer.startFrame + 1;
    const std::string reaction = Reaction(look.look.reaction);
    if (look.least) {
        if (look.look.horizon < 0) {
            return "not dodgeable with a look-ahead up to the whole stretch, " + LookAheadFrames(look.most) +
                   ", with a reaction of " + reaction + "\n";
        }
        return "needs a look-ahead of " + LookAheadFrames(look.look.horizon) + " with a reaction of " + reaction +
               "\n";
    }
    const std::string with = "with a look-ahead of " + LookAheadFrames(look.look.horizon) + " and a reaction of " + reaction;
    if (look.through) {
        return "dodgeable " + with + ": the planner's path has no hit for " + Frames(first, answer.goalFrame) + "\n";
    }
    return "not dodgeable " + with + ": the planner is hit at frame " + std::to_string(look.firstHit) + "\n";
}

}  // namespace

std::string DodgeText(const DodgeAnswer& answer, const DodgeReport& report) {
    std::string text;
    const int first = answer.startFrame + 1;
    const LookAheadAnswer& look = answer.lookAhead;
    // The planner's answer stands first when it is the question.
    const bool planner = answer.planner;
    if (planner) {
        text += PlannerHeadline(answer);
        const int hit = answer.firstUnavoidableFrame;
        text += "path      " + report.recordingPath;
        if (answer.dodgeable) {
            text += " (the planner's path: no hit for " + Frames(first, answer.goalFrame) + ")\n";
        } else {
            text += hit > first ? " (the planner's path: no hit for " + Frames(first, hit - 1) + ", hit at frame " +
                                      std::to_string(hit) + ")\n"
                                : " (the planner's path: hit at frame " + std::to_string(hit) + ")\n";
        }
    } else if (answer.dodgeable) {
        text += "dodgeable: a path with no hit for " + Frames(first, answer.goalFrame) + "\n";
        text += "path      " + report.recordingPath + "\n";
    } else {
        const int frame = answer.firstUnavoidableFrame;
        text += "not dodgeable from frame " + std::to_string(frame) +
                (answer.proved ? " (proved)\n" : " (not found within the search)\n");
        text += "best path " + report.recordingPath;
        text += frame > first ? " (no hit for " + Frames(first, frame - 1) + ", hit at frame " + std::to_string(frame) + ")\n"
                              : " (hit at frame " + std::to_string(frame) + ")\n";
    }
    if (!report.picturePath.empty()) text += "picture   " + report.picturePath + "\n";
    if (answer.dodgeable) {
        text += "clearance: " + ClearancePixels(answer.clearance) +
                (answer.clearance.frame >= 0 ? " at frame " + std::to_string(answer.clearance.frame)
                                             : " (no shot comes nearer)") +
                "\n";
    }
    if (answer.room.leastFrame >= 0) {
        text += "room: least " + RoomPercentText(answer.room, answer.room.least) + " at frame " +
                std::to_string(answer.room.leastFrame) +
                (answer.exact ? "" : " (over the shots this path met; other paths meet others)") + "\n";
    }
    if (!report.roomCsvPath.empty()) text += "room csv  " + report.roomCsvPath + "\n";
    if (planner && look.least) text += "tried     " + Tries(look) + "\n";
    text += "how       " + How(answer) + "\n";
    if (answer.budgetCut) {
        const std::string budget = nlohmann::json(report.budgetSeconds).dump();
        text += answer.dodgeable
                    ? "budget    the search was cut at its budget of " + budget +
                          " s and its best branch then played on to the end without a hit: another budget may give another path\n"
                    : "budget    the search was cut at its budget of " + budget +
                          " s: this answer depends on the budget, and a larger --budget may find a path\n";
    }
    if (look.budgetCut) {
        text += "budget    the planner's runs were cut at their budget of " + nlohmann::json(report.budgetSeconds).dump() +
                " s: this answer depends on the budget\n";
    }
    return text;
}

std::string DodgeJson(const DodgeAnswer& answer, const DodgeReport& report) {
    const bool hit = !answer.dodgeable;
    nlohmann::json out = {
        {"boss", report.bossPath},
        {"digest", report.digest},
        {"from_frame", answer.startFrame},
        {"frames", answer.goalFrame - answer.startFrame},
        {"fire", report.fire},
        {"dodgeable", answer.dodgeable},
        {"proved", answer.proved},
        {"first_unavoidable_frame", hit ? nlohmann::json(answer.firstUnavoidableFrame) : nlohmann::json(nullptr)},
        {"path", report.recordingPath},
        {"picture", report.picturePath.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.picturePath)},
        {"method", answer.exact ? "exact" : answer.planner ? "hosts" : "search"},
        {"player_independent_until", answer.independentUntil},
        {"search", {{"nodes", answer.nodes},
                    {"copies", answer.forks},
                    {"budget_seconds", report.budgetSeconds},
                    {"cut_by_budget", answer.budgetCut}}},
    };
    AddPathFigures(answer, &out);
    if (!report.fromPath.empty()) out["from_recording"] = report.fromPath;
    if (!report.roomCsvPath.empty()) out["room_csv"] = report.roomCsvPath;
    const LookAheadAnswer& look = answer.lookAhead;
    if (look.asked) {
        nlohmann::json tries = nlohmann::json::array();
        for (const HorizonTry& t : look.tries) tries.push_back({{"horizon", t.horizon}, {"through", t.through}});
        const bool none = look.look.horizon < 0;
        out["look_ahead"] = {
            {"least", look.least},
            {"horizon", none ? nlohmann::json(nullptr) : nlohmann::json(look.look.horizon)},
            {"seconds", none ? nlohmann::json(nullptr) : nlohmann::json(FrameSeconds(look.look.horizon))},
            {"reaction", look.look.reaction},
            {"whole_stretch", look.most},
            {"through", look.through},
            {"first_hit_frame", look.through ? nlohmann::json(nullptr) : nlohmann::json(look.firstHit)},
            {"exact", look.exact},
            {"tries", tries},
            {"copies", look.forks},
            {"cut_by_budget", look.budgetCut},
        };
    }
    return out.dump(2) + "\n";
}
