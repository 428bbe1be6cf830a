#include "lab/window/dodge_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/workbench/lab_controller.h"

void DrawDodgeSection(LabWindowState* state) {
    LabController* lab = &state->lab;
    LabDodge& dodge = lab->dodge;
    ImGui::Separator();
    ImGui::TextUnformatted("Can this be dodged?");
    if (dodge.run != nullptr) {
        const DodgeProgress progress = DodgeProgressOf(dodge.run);
        const int span = std::max(progress.goalFrame - LabFrame(lab), 1);
        const float done = std::clamp(static_cast<float>(progress.frame - LabFrame(lab)) / static_cast<float>(span), 0.0f, 1.0f);
        char overlay[128];
        std::snprintf(overlay, sizeof overlay, "%s: frame %d of %d, %d copies", progress.phase, progress.frame,
                      progress.goalFrame, progress.forks);
        ImGui::ProgressBar(done, ImVec2(-90, 0), overlay);
        ImGui::SameLine();
        if (ImGui::Button("Cancel##dodge")) CancelLabDodge(lab);
        return;
    }
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("frames##dodge", &state->dodgeFrames, 0, 0);
    state->dodgeFrames = std::clamp(state->dodgeFrames, 1, 35400);
    ImGui::SameLine();
    if (ImGui::Button("Dodge from here")) StartLabDodge(lab, state->dodgeFrames);
    ImGui::TextColored(kQuietColour, "looks for inputs that get through the next frames with no hit");
    if (!dodge.answered) return;
    ImGui::TextWrapped("%s", dodge.text.c_str());
    if (dodge.answer.dodgeable) {
        if (ImGui::Button("Play the path")) PlayLabDodgePath(lab);
    } else {
        if (ImGui::Button("Show where no path is left")) ShowLabDodgePicture(lab);
        if (dodge.showPicture) {
            ImGui::SameLine();
            if (ImGui::Button("Hide the picture")) dodge.showPicture = false;
        }
    }
}
