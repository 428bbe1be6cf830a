#include "lab/window/compare_panel.h"

#include <imgui.h>

#include <string>

#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
#include "lab/workbench/lab_controller.h"

void DrawCompareSection(LabWindowState* state) {
    LabController* lab = &state->lab;
    if (!lab->compared) {
        WrappedColoured(kQuietColour, "Open and compare replays the recording on this build, checkpoint by checkpoint");
        return;
    }
    ImGui::Separator();
    if (lab->differences.empty()) {
        ImGui::TextUnformatted("every checkpoint matches");
        return;
    }
    ImGui::TextWrapped("%zu checkpoints differ", lab->differences.size());
    if (ImGui::Button("< previous")) StepToLabDifference(lab, false);
    if (FlowButton("next >")) StepToLabDifference(lab, true);
    ImGui::BeginChild("differences", ImVec2(0, 200), true);
    const int frame = LabFrame(lab);
    for (const CheckpointDifferences& difference : lab->differences) {
        std::string title = "frame " + std::to_string(difference.frame) + ":";
        for (const GroupDifferences& group : difference.groups) title += std::string(" ") + StateGroupName(group.group);
        ImGui::PushID(difference.frame);
        const bool picked = WrappedSelectable("difference", title.c_str(), difference.frame == frame);
        if (picked) {
            SetPaused(&lab->time, true);
            SeekLab(lab, difference.frame);
        }
        if (difference.frame == frame) {
            // The fields of the frame on screen, as verify lists them.
            if (!difference.note.empty()) WrappedColoured(kQuietColour, "  %s", difference.note.c_str());
            for (const GroupDifferences& group : difference.groups) {
                for (const std::string& field : group.fields) WrappedColoured(kChangedColour, "  %s", field.c_str());
                if (group.total > group.fields.size()) {
                    WrappedColoured(kQuietColour, "  and %zu more", group.total - group.fields.size());
                }
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
}
