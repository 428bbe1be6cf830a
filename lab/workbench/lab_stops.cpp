#include "lab/workbench/lab_stops.h"

#include <cstdio>
#include <cstdlib>

#include "lab/debug/watch.h"

namespace {

// As written back it reads as the same number: whole numbers in full.
std::string Number(double value) {
    char text[40];
    if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 && value < 1e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.17g", value);
        // The shortest spelling that reads back the same.
        for (int digits = 6; digits < 17; ++digits) {
            char shorter[40];
            std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
            if (std::strtod(shorter, nullptr) == value) {
                std::snprintf(text, sizeof text, "%s", shorter);
                break;
            }
        }
    }
    return text;
}

}  // namespace

const char* CompareText(HostCompare compare) { return WatchCompareText(compare); }

bool ParseLabStopCondition(const std::string& text, LabStop* stop, std::string* error) {
    WatchCondition condition;
    if (!ParseWatchCondition(text, &condition, error)) return false;
    stop->kind = LabStopKind::kWatch;
    stop->expression = condition.expression;
    stop->compare = condition.compare;
    stop->value = condition.value;
    return true;
}

void CompileLabStops(LabStops* stops, const DebugInfo& info) {
    for (LabStop& stop : stops->stops) {
        if (stop.kind != LabStopKind::kWatch) continue;
        stop.compiled = false;
        stop.error.clear();
        WatchPath path;
        if (CompileWatch(info, stop.expression, &path, &stop.error)) {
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
                plan.conditions.push_back(HostWatchCondition{firstSlot + static_cast<std::int32_t>(plan.slots.size()),
                                                             stop.compare, stop.value, stop.whileTrue ? 1 : 0, 0});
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
            return stop.expression + " " + CompareText(stop.compare) + " " + Number(stop.value) +
                   (stop.whileTrue ? ", every frame while true" : "");
    }
    return {};
}

std::string DescribeHostStop(const LabStops& stops, HostStop stop, int condition, int frame,
                             const std::string& which) {
    std::string why;
    switch (stop) {
        case HostStop::kPlayerHit: why = (which.empty() ? "a boss shot" : which) + " hit the player"; break;
        case HostStop::kBossHit: why = (which.empty() ? "a player shot" : which) + " hit the boss"; break;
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

namespace {

struct StopKindName {
    LabStopKind kind;
    const char* name;
};
constexpr StopKindName kStopKinds[] = {
    {LabStopKind::kFrame, "frame"},          {LabStopKind::kPlayerHit, "player_hit"},
    {LabStopKind::kBossHit, "boss_hit"},     {LabStopKind::kShots, "shots"},
    {LabStopKind::kExportTime, "export_us"}, {LabStopKind::kWatch, "watch"},
};

}  // namespace

nlohmann::json LabStopsToJson(const LabStops& stops) {
    nlohmann::json out = nlohmann::json::array();
    for (const LabStop& stop : stops.stops) {
        nlohmann::json item = {{"on", stop.enabled}};
        for (const StopKindName& kind : kStopKinds) {
            if (kind.kind == stop.kind) item["kind"] = kind.name;
        }
        if (stop.kind == LabStopKind::kWatch) {
            LabStop condition = stop;
            condition.whileTrue = false;
            item["condition"] = DescribeLabStop(condition);
            item["while_true"] = stop.whileTrue;
        } else if (stop.kind != LabStopKind::kPlayerHit && stop.kind != LabStopKind::kBossHit) {
            item["number"] = stop.number;
        }
        out.push_back(std::move(item));
    }
    return out;
}

void LabStopsFromJson(const nlohmann::json& json, LabStops* stops) {
    if (!json.is_array()) return;
    for (const nlohmann::json& item : json) {
        if (!item.is_object() || !item.contains("kind") || !item["kind"].is_string()) continue;
        LabStop stop;
        bool known = false;
        for (const StopKindName& kind : kStopKinds) {
            if (item["kind"].get<std::string>() == kind.name) {
                stop.kind = kind.kind;
                known = true;
            }
        }
        if (!known) continue;
        if (item.contains("on") && item["on"].is_boolean()) stop.enabled = item["on"].get<bool>();
        if (stop.kind == LabStopKind::kWatch) {
            std::string error;
            if (!item.contains("condition") || !item["condition"].is_string() ||
                !ParseLabStopCondition(item["condition"].get<std::string>(), &stop, &error)) {
                continue;
            }
            if (item.contains("while_true") && item["while_true"].is_boolean()) {
                stop.whileTrue = item["while_true"].get<bool>();
            }
        } else if (stop.kind != LabStopKind::kPlayerHit && stop.kind != LabStopKind::kBossHit) {
            if (!item.contains("number") || !item["number"].is_number_integer()) continue;
            const auto number = item["number"].get<std::int64_t>();
            if (number < 0 || number > 1'000'000'000) continue;
            stop.number = static_cast<int>(number);
        }
        stops->stops.push_back(std::move(stop));
    }
}
