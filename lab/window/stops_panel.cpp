#include "lab/window/stops_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "lab/window/dodge_panel.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/workbench/lab_controller.h"

void DrawStopsTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    StopsPanelState& ui = state->stopsPanel;
    LabStops& stops = lab->stops;

    ImGui::SetNextItemWidth(120);
    ImGui::InputInt("##goto", &ui.goToFrame, 0, 0);
    ImGui::SameLine();
    if (ImGui::Button("Go to frame")) {
        SetPaused(&lab->time, true);
        SeekLab(lab, std::clamp(ui.goToFrame, 0, LabRecordedFrames(lab)));
    }
    ImGui::Separator();
    ImGui::TextWrapped("The fight pauses by itself when one of these happens, at every speed:");
    int remove = -1;
    for (std::size_t i = 0; i < stops.stops.size(); ++i) {
        LabStop& stop = stops.stops[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::Checkbox("##on", &stop.enabled);
        ImGui::SameLine();
        if (stop.kind == LabStopKind::kWatch && !stop.compiled) {
            ImGui::TextColored(kErrorColour, "%s: %s", DescribeLabStop(stop).c_str(), stop.error.c_str());
        } else {
            ImGui::TextUnformatted(DescribeLabStop(stop).c_str());
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) remove = static_cast<int>(i);
        ImGui::PopID();
    }
    if (remove >= 0) stops.stops.erase(stops.stops.begin() + remove);

    auto add = [&](LabStopKind kind, int number) {
        LabStop stop;
        stop.kind = kind;
        stop.number = number;
        stops.stops.push_back(stop);
    };
    ImGui::Separator();
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("##frame", &ui.stopFrame, 0, 0);
    ImGui::SameLine();
    if (ImGui::Button("at frame")) add(LabStopKind::kFrame, ui.stopFrame);
    if (ImGui::Button("a hit on the player")) add(LabStopKind::kPlayerHit, 0);
    ImGui::SameLine();
    if (ImGui::Button("a hit on the boss")) add(LabStopKind::kBossHit, 0);
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("##shots", &ui.stopShots, 0, 0);
    ImGui::SameLine();
    if (ImGui::Button("boss shots in play above")) add(LabStopKind::kShots, ui.stopShots);
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("##us", &ui.stopExportUs, 0, 0);
    ImGui::SameLine();
    if (ImGui::Button("exports of a frame above (us)")) add(LabStopKind::kExportTime, ui.stopExportUs);
    ImGui::SetNextItemWidth(-60);
    const bool entered = ImGui::InputTextWithHint("##condition", "phase == 3, downTimer > 0, timer changes",
                                                  ui.condition, sizeof ui.condition,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if (ImGui::Button("when") || entered) {
        LabStop stop;
        std::string error;
        ui.error[0] = '\0';
        if (ParseLabStopCondition(ui.condition, &stop, &error)) {
            stops.stops.push_back(stop);
            CompileLabStops(&stops, lab->bossWatch.info);
            ui.condition[0] = '\0';
        } else {
            std::snprintf(ui.error, sizeof ui.error, "%s", error.c_str());
        }
    }
    if (ui.error[0] != '\0') ImGui::TextColored(kErrorColour, "%s", ui.error);
    ImGui::Separator();
    if (ImGui::Button("Find previous")) FindPreviousLabStop(lab);
    ImGui::SameLine();
    ImGui::TextColored(kQuietColour, "the last frame before this one where a stop is met");
    DrawDodgeSection(state);
    DrawPracticeSection(state);
}

void DrawStopMarks(const LabController* lab, const ImVec2& min, const ImVec2& max, int recorded) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float width = max.x - min.x;
    const int frames = std::max(recorded, 1);
    for (int mark : lab->stops.marks) {
        const float x = std::floor(min.x + width * static_cast<float>(mark) / static_cast<float>(frames));
        draw->AddRectFilled(ImVec2(x, min.y - 9), ImVec2(x + 1.0f, max.y), IM_COL32(80, 220, 255, 255));
    }
}
