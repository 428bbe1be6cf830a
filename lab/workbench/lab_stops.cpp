#include "lab/workbench/lab_stops.h"

#include <cstdio>

#include "lab/debug/watch.h"

namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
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
