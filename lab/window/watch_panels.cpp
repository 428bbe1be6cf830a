#include "lab/window/watch_panels.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lab/debug/watch.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
#include "lab/workbench/lab_controller.h"

namespace {

// Room for a graph's points, drawn at most this many across.
constexpr int kGraphPoints = 1024;
float g_points[kGraphPoints];

// A colour for each value of the phase: distinct hues for small integers.
ImU32 PhaseColour(float value) {
    static const ImU32 kColours[] = {IM_COL32(80, 160, 255, 255), IM_COL32(255, 170, 60, 255),
                                     IM_COL32(120, 220, 120, 255), IM_COL32(230, 90, 200, 255),
                                     IM_COL32(250, 240, 90, 255), IM_COL32(90, 230, 230, 255),
                                     IM_COL32(200, 120, 90, 255), IM_COL32(170, 170, 250, 255)};
    const long index = static_cast<long>(std::floor(value));
    return kColours[static_cast<std::size_t>(((index % 8) + 8) % 8)];
}

// One variable from the debug information (or a root: the boss, the
// player), with its fields and elements to open, each a click away from the
// watch list.
void DrawVariableNode(LabController* lab, const std::string& expression, const std::string& label, int depth) {
    LabWatch& watch = lab->bossWatch;
    WatchPath path;
    std::string error;
    if (!CompileWatch(watch.info, expression, &path, &error)) return;
    const std::size_t children = depth < 4 ? WatchChildCount(watch.info, path) : 0;
    const std::string text = label + "  (" + WatchTypeName(watch.info, path) + ")";
    ImGui::PushID(expression.c_str());
    if (children == 0) {
        if (WrappedSelectable("leaf", text.c_str(), false)) WatchLabExpression(lab, expression, &error);
    } else {
        // The node's label on its own, so a long type wraps instead of being cut.
        const bool open = ImGui::TreeNodeEx("node", ImGuiTreeNodeFlags_SpanAvailWidth, "%s", "");
        ImGui::SameLine();
        ImGui::TextWrapped("%s", text.c_str());
        if (open) {
            if (ImGui::SmallButton("watch all of it")) WatchLabExpression(lab, expression, &error);
            for (const WatchChild& child : WatchChildren(watch.info, path, 0, std::min<std::size_t>(children, 64))) {
                DrawVariableNode(lab, child.path.expression, child.label, depth + 1);
            }
            if (children > 64) WrappedColoured(kQuietColour, "and %zu more: type [N] to watch one", children - 64);
            ImGui::TreePop();
        }
    }
    ImGui::PopID();
}

void SubmitWatch(LabController* lab, WatchPanelState* ui) {
    std::string error;
    ui->error[0] = '\0';
    if (ui->addExpression[0] == '\0') return;
    if (!WatchLabExpression(lab, ui->addExpression, &error)) {
        std::snprintf(ui->error, sizeof ui->error, "%s", error.c_str());
    } else {
        ui->addExpression[0] = '\0';
    }
}

// A value as the table shows it: yellow when the step changed it.
void DrawValue(const LabWatchEntry& entry, const WatchValue& value, bool changed) {
    if (!entry.compiled) {
        WrappedColoured(kErrorColour, "%s", entry.error.c_str());
    } else if (changed) {
        WrappedColoured(kChangedColour, "%s", value.text.c_str());
    } else {
        ImGui::TextWrapped("%s", value.text.c_str());
    }
}

}  // namespace

void DrawWatchTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    LabWatch& watch = lab->bossWatch;
    WatchPanelState& ui = state->watchPanel;
    if (!watch.notice.empty()) {
        WrappedColoured(watch.hasDebugInfo ? kQuietColour : kErrorColour, "%s", watch.notice.c_str());
    }

    // The watched values, and beside them after a failure those the plug-in
    // left as it failed.
    const bool failed = watch.hasFailureValues;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
    if (!watch.entries.empty() && ImGui::BeginTable("watched", 5, flags)) {
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableSetupColumn("graph", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("phase", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        int remove = -1;
        for (std::size_t i = 0; i < watch.entries.size(); ++i) {
            LabWatchEntry& entry = watch.entries[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", entry.expression.c_str());
            if (entry.compiled && ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", WatchTypeName(watch.info, entry.path).c_str());
            }
            ImGui::TableNextColumn();
            DrawValue(entry, entry.value, entry.changed);
            if (failed && entry.compiled) {
                // Under it, what the plug-in left as it failed.
                WrappedColoured(entry.failed.text != entry.value.text ? kErrorColour : kQuietColour, "failed: %s",
                                entry.failed.text.c_str());
            }
            ImGui::TableNextColumn();
            if (entry.numeric) {
                bool graphed = entry.graphed;
                if (ImGui::Checkbox("##graph", &graphed)) SetLabWatchGraphed(&watch, static_cast<int>(i), graphed);
            }
            ImGui::TableNextColumn();
            if (entry.numeric && ImGui::RadioButton("##phase", watch.phase == static_cast<int>(i))) {
                SetLabWatchPhase(&watch, watch.phase == static_cast<int>(i) ? -1 : static_cast<int>(i));
            }
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("x")) remove = static_cast<int>(i);
            ImGui::PopID();
        }
        ImGui::EndTable();
        if (remove >= 0) RemoveLabWatch(&watch, remove);
    }
    if (failed) {
        WrappedColoured(kQuietColour, "failed: what the plug-in left when it failed at frame %d, read from its host "
                                      "before it was ended; above it: frame %d on screen",
                        watch.failureFrame, LabFrame(lab));
    }
    if (!watch.valuesValid && !watch.entries.empty()) {
        WrappedColoured(kQuietColour, "values are read where the fight stands at a frame: step or go to one");
    }

    // Adding: by name (fields and elements too), or from the list. Return
    // watches it.
    const float button = ImGui::CalcTextSize("Watch").x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x, 80.0f));
    if (ui.focus) {
        ImGui::SetKeyboardFocusHere();
        ui.focus = false;
    }
    const bool entered = ImGui::InputTextWithHint("##add", "boss.phase, g_state->timer", ui.addExpression,
                                                  sizeof ui.addExpression, ImGuiInputTextFlags_EnterReturnsTrue);
    const bool pressed = FlowButton("Watch");
    if (pressed || entered) SubmitWatch(lab, &ui);
    if (ui.error[0] != '\0') WrappedColoured(kErrorColour, "%s", ui.error);
    WrappedColoured(kQuietColour, "boss.x, boss.shots[3].y, (MyState*)boss, player.x, pool.shots[3].x, Sweep()::angle, "
                                  "g_boss->param");

    char header[64];
    std::snprintf(header, sizeof header, "Variables (%zu)###variables", watch.info.variables.size() + 2);
    if (ImGui::CollapsingHeader(header)) {
        if (!watch.info.bossNote.empty()) WrappedColoured(kQuietColour, "%s", watch.info.bossNote.c_str());
        ImGui::SetNextItemWidth(-1);
        ImGui::InputTextWithHint("##filter", "filter", ui.filter, sizeof ui.filter);
        ImGui::BeginChild("variables", ImVec2(0, 220), true);
        // The bench's records first: where a boss written as the template
        // keeps everything.
        for (const char* root : {"boss", "player"}) {
            if (ui.filter[0] == '\0' || std::strstr(root, ui.filter) != nullptr) DrawVariableNode(lab, root, root, 0);
        }
        for (const DebugVariable& variable : watch.info.variables) {
            if (ui.filter[0] != '\0' && variable.name.find(ui.filter) == std::string::npos) continue;
            DrawVariableNode(lab, variable.name, variable.name, 0);
        }
        ImGui::EndChild();
    }
}

void DrawWatchGraphs(LabWindowState* state) {
    LabController* lab = &state->lab;
    LabWatch& watch = lab->bossWatch;
    const int frames = LabRecordedFrames(lab);
    bool any = false;
    for (std::size_t i = 0; i < watch.entries.size(); ++i) {
        const LabWatchEntry& entry = watch.entries[i];
        if (!entry.graphed) continue;
        any = true;
        // The whole session, one point per step of frames.
        const int points = std::clamp(frames, 1, kGraphPoints);
        float low = 0.0f;
        float high = 0.0f;
        bool first = true;
        for (int p = 0; p < points; ++p) {
            const auto frame = static_cast<std::size_t>(1 + static_cast<long>(p) * frames / points);
            float v = frame < entry.series.size() && entry.known[frame] ? entry.series[frame] : NAN;
            if (std::isnan(v)) v = p > 0 ? g_points[p - 1] : 0.0f;
            g_points[p] = v;
            low = first ? v : std::min(low, v);
            high = first ? v : std::max(high, v);
            first = false;
        }
        ImGui::TextWrapped("%s  %g .. %g", entry.expression.c_str(), static_cast<double>(low), static_cast<double>(high));
        ImGui::PlotLines(("##" + entry.expression).c_str(), g_points, points, 0, nullptr, low,
                         high > low ? high : low + 1.0f, ImVec2(ImGui::GetContentRegionAvail().x, 60));
    }
    if (!any) return;
    if (LabWatchSeriesIncomplete(watch, frames)) {
        WrappedColoured(kQuietColour, "frames not yet seen are flat");
        if (FlowSmallButton("Fill by replaying")) FillLabWatchGraphs(lab);
    }
}

void DrawPhaseBand(const LabController* lab, const TimelineSpan& span, const ImVec2& min, const ImVec2& max) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float width = max.x - min.x;
    const int frames = std::max(span.last - span.first, 1);
    const LabWatch& watch = lab->bossWatch;
    if (watch.phase < 0 || watch.phase >= static_cast<int>(watch.entries.size())) return;
    const LabWatchEntry& phase = watch.entries[static_cast<std::size_t>(watch.phase)];
    // One band pixel at a time: the phase of the frame under it.
    const int columns = std::max(1, static_cast<int>(width));
    for (int x = 0; x < columns; ++x) {
        const auto frame = static_cast<std::size_t>(span.first + 1 + static_cast<long>(x) * frames / columns);
        if (frame >= phase.series.size() || !phase.known[frame] || std::isnan(phase.series[frame])) continue;
        draw->AddRectFilled(ImVec2(min.x + static_cast<float>(x), min.y),
                            ImVec2(min.x + static_cast<float>(x) + 1.0f, max.y), PhaseColour(phase.series[frame]));
    }
    if (ImGui::IsMouseHoveringRect(min, max)) {
        const auto frame = static_cast<std::size_t>(TimelineFrameAt(span, ImGui::GetIO().MousePos.x, min.x, max.x));
        if (frame < phase.series.size() && phase.known[frame]) {
            ImGui::SetTooltip("frame %zu: %s = %g", frame, phase.expression.c_str(),
                              static_cast<double>(phase.series[frame]));
        }
    }
}
