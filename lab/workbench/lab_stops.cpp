#include "lab/workbench/lab_stops.h"

#include <cstdlib>

#include "lab/debug/watch.h"

namespace {

struct CompareWord {
    const char* text;
    HostCompare compare;
};

// Longest first, so "<=" is not read as "<".
constexpr CompareWord kCompares[] = {
    {"==", HostCompare::kEqual}, {"!=", HostCompare::kNotEqual},   {"<=", HostCompare::kLessEqual},
    {">=", HostCompare::kGreaterEqual}, {"<", HostCompare::kLess}, {">", HostCompare::kGreater},
};

std::string Trimmed(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

const char* CompareText(HostCompare compare) {
    if (compare == HostCompare::kChanges) return "changes";
    for (const CompareWord& word : kCompares) {
        if (word.compare == compare) return word.text;
    }
    return "?";
}

bool ParseLabStopCondition(const std::string& text, LabStop* stop, std::string* error) {
    const std::string condition = Trimmed(text);
    stop->kind = LabStopKind::kWatch;
    const std::string changes = " changes";
    if (condition.size() > changes.size() &&
        condition.compare(condition.size() - changes.size(), changes.size(), changes) == 0) {
        stop->expression = Trimmed(condition.substr(0, condition.size() - changes.size()));
        stop->compare = HostCompare::kChanges;
        return true;
    }
    for (const CompareWord& word : kCompares) {
        const std::size_t at = condition.find(word.text);
        if (at == std::string::npos) continue;
        // "a<=b" must not be taken as "<" followed by "=b".
        const std::size_t after = at + std::string(word.text).size();
        const std::string value = Trimmed(condition.substr(after));
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (value.empty() || end == value.c_str() || *end != '\0') {
            *error = "\"" + value + "\" is not a number to compare with";
            return false;
        }
        stop->expression = Trimmed(condition.substr(0, at));
        stop->compare = word.compare;
        stop->value = number;
        if (stop->expression.empty()) {
            *error = "name a watched value before " + std::string(word.text);
            return false;
        }
        return true;
    }
    *error = "write NAME == 3 (or !=, <, <=, >, >=), or NAME changes";
    return false;
}

void CompileLabStops(LabStops* stops, const DebugInfo& info) {
    for (LabStop& stop : stops->stops) {
        if (stop.kind != LabStopKind::kWatch) continue;
        stop.compiled = false;
        stop.error.clear();
        WatchPath path;
        if (!info.hasDebugInfo) {
            stop.error = "no debug information in this build";
        } else if (CompileWatch(info, stop.expression, &path, &stop.error)) {
            stop.compiled = MakeWatchSlot(info, path, &stop.slot, &stop.error);
        }
    }
}

LabStopPlan PlanLabStops(const LabStops& stops, int frame, int firstSlot) {
    LabStopPlan plan;
    for (const LabStop& stop : stops.stops) {
        if (!stop.enabled) continue;
        switch (stop.kind) {
            case LabStopKind::kFrame:
                if (stop.number > frame && (plan.frameLimit < 0 || stop.number < plan.frameLimit)) {
                    plan.frameLimit = stop.number;
                }
                break;
            case LabStopKind::kPlayerHit: plan.flags |= kRunStopOnPlayerHit; break;
            case LabStopKind::kBossHit: plan.flags |= kRunStopOnBossHit; break;
            case LabStopKind::kShots:
                plan.flags |= kRunStopOnShots;
                plan.shots = stop.number;
                break;
            case LabStopKind::kExportTime:
                plan.flags |= kRunStopOnExportUs;
                plan.exportUs = stop.number;
                break;
            case LabStopKind::kWatch:
                if (!stop.compiled) break;
                plan.conditions.push_back(HostWatchCondition{
                    firstSlot + static_cast<std::int32_t>(plan.slots.size()), stop.compare, stop.value});
                plan.slots.push_back(stop.slot);
                break;
        }
    }
    return plan;
}

std::string DescribeLabStop(const LabStop& stop) {
    switch (stop.kind) {
        case LabStopKind::kFrame: return "frame " + std::to_string(stop.number) + " is reached";
        case LabStopKind::kPlayerHit: return "a boss shot hits the player";
        case LabStopKind::kBossHit: return "a player shot hits the boss";
        case LabStopKind::kShots: return "more than " + std::to_string(stop.number) + " boss shots are in play";
        case LabStopKind::kExportTime:
            return "the exports of a frame take over " + std::to_string(stop.number) + " us";
        case LabStopKind::kWatch:
            if (stop.compare == HostCompare::kChanges) return stop.expression + " changes";
            return stop.expression + " " + CompareText(stop.compare) + " " + Number(stop.value);
    }
    return {};
}

std::string DescribeHostStop(const LabStops& stops, HostStop stop, int condition, int frame) {
    std::string why;
    switch (stop) {
        case HostStop::kPlayerHit: why = "a boss shot hit the player"; break;
        case HostStop::kBossHit: why = "a player shot hit the boss"; break;
        case HostStop::kShots: why = "too many boss shots in play"; break;
        case HostStop::kExportTime: why = "the exports took too long"; break;
        case HostStop::kWatch: {
            // The conditions were made in the order of the enabled, compiled stops.
            int seen = 0;
            for (const LabStop& s : stops.stops) {
                if (s.kind != LabStopKind::kWatch || !s.enabled || !s.compiled) continue;
                if (seen++ == condition) why = DescribeLabStop(s);
            }
            if (why.empty()) why = "a watched value";
            break;
        }
        default: why = "frame " + std::to_string(frame) + " was reached"; break;
    }
    return "stopped at frame " + std::to_string(frame) + ": " + why;
}
