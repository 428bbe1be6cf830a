#include "lab/window/stops_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lab/window/dodge_panel.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
#include "lab/workbench/lab_controller.h"

namespace {

// An integer field and its button; Return in the field presses it.
bool NumberAndButton(const char* id, int* value, const char* button) {
    ImGui::SetNextItemWidth(100);
    const bool entered = ImGui::InputInt(id, value, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue);
    return FlowButton(button) || entered;
}

void AddCondition(LabController* lab, StopsPanelState* ui) {
    LabStop stop;
    std::string error;
    ui->error[0] = '\0';
    if (!ParseLabStopCondition(ui->condition, &stop, &error)) {
        std::snprintf(ui->error, sizeof ui->error, "%s", error.c_str());
        return;
    }
    stop.whileTrue = ui->whileTrue;
    lab->stops.stops.push_back(stop);
    CompileLabStops(&lab->stops, lab->bossWatch.info);
    KeepLabStops(lab);
    ui->condition[0] = '\0';
}

}  // namespace

void DrawStopsTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    StopsPanelState& ui = state->stopsPanel;
    LabStops& stops = lab->stops;

    if (NumberAndButton("##goto", &ui.goToFrame, "Go to frame")) {
        SetPaused(&lab->time, true);
        SeekLab(lab, std::clamp(ui.goToFrame, 0, LabRecordedFrames(lab)));
    }
    ImGui::Separator();
    ImGui::TextWrapped("The fight pauses by itself when one of these happens, at every speed:");
    int remove = -1;
    bool changed = false;
    for (std::size_t i = 0; i < stops.stops.size(); ++i) {
        LabStop& stop = stops.stops[i];
        ImGui::PushID(static_cast<int>(i));
        changed |= ImGui::Checkbox("##on", &stop.enabled);
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) remove = static_cast<int>(i);
        ImGui::SameLine();
        const std::string what = DescribeLabStop(stop);
        if (stop.kind == LabStopKind::kWatch && !stop.compiled) {
            WrappedColoured(kErrorColour, "%s: %s", what.c_str(), stop.error.c_str());
        } else {
            ImGui::TextWrapped("%s", what.c_str());
        }
        if (stop.kind == LabStopKind::kWatch && stop.compare != HostCompare::kChanges) {
            changed |= WrappedCheckbox("while", "every frame while true", &stop.whileTrue);
        }
        ImGui::PopID();
    }
    if (remove >= 0) {
        stops.stops.erase(stops.stops.begin() + remove);
        changed = true;
    }

    const auto add = [&](LabStopKind kind, int number) {
        LabStop stop;
        stop.kind = kind;
        stop.number = number;
        stops.stops.push_back(stop);
        changed = true;
    };
    ImGui::Separator();
    if (NumberAndButton("##frame", &ui.stopFrame, "at frame")) add(LabStopKind::kFrame, ui.stopFrame);
    if (ImGui::Button("a hit on the player")) add(LabStopKind::kPlayerHit, 0);
    if (FlowButton("a hit on the boss")) add(LabStopKind::kBossHit, 0);
    if (NumberAndButton("##shots", &ui.stopShots, "boss shots in play above")) add(LabStopKind::kShots, ui.stopShots);
    if (NumberAndButton("##us", &ui.stopExportUs, "exports of a frame above (us)")) {
        add(LabStopKind::kExportTime, ui.stopExportUs);
    }
    // A condition on a watched value, in the Watch's own words; Return adds it.
    const float button = ImGui::CalcTextSize("when").x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - button - ImGui::GetStyle().ItemSpacing.x, 80.0f));
    const bool entered = ImGui::InputTextWithHint("##condition", "boss.phase > 1, g_state->timer <= 0, x changes",
                                                  ui.condition, sizeof ui.condition,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    if (FlowButton("when") || entered) AddCondition(lab, &ui);
    WrappedCheckbox("while true", "every frame while true (off: where it becomes true)", &ui.whileTrue);
    if (ui.error[0] != '\0') WrappedColoured(kErrorColour, "%s", ui.error);
    if (changed) KeepLabStops(lab);
    ImGui::Separator();
    if (ImGui::Button("Find previous")) FindPreviousLabStop(lab);
    WrappedColoured(kQuietColour, "Find previous goes to the last frame before this one where a stop is met");
    DrawDodgeSection(state);
    DrawPracticeSection(state);
}

void DrawStopMarks(const LabController* lab, const TimelineSpan& span, const ImVec2& min, const ImVec2& max) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int mark : lab->stops.marks) {
        if (mark < span.first || mark > span.last) continue;
        const float x = std::floor(TimelineX(span, mark, min.x, max.x));
        draw->AddRectFilled(ImVec2(x, min.y - 9), ImVec2(x + 1.0f, max.y), IM_COL32(80, 220, 255, 255));
    }
}
