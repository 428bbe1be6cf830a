#include "lab/window/dodge_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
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
        char words[128];
        std::snprintf(words, sizeof words, "%s: frame %d of %d, %d copies", progress.phase, progress.frame,
                      progress.goalFrame, progress.forks);
        if (ProgressWithCancel(done, words, "Cancel##dodge")) CancelLabDodge(lab);
        return;
    }
    ImGui::SetNextItemWidth(100);
    ImGui::InputInt("frames##dodge", &state->dodgeFrames, 0, 0);
    state->dodgeFrames = std::clamp(state->dodgeFrames, 1, 35400);
    if (FlowButton("Dodge from here")) StartLabDodge(lab, state->dodgeFrames);
    WrappedColoured(kQuietColour, "looks for inputs that get through the next frames with no hit");
    if (!dodge.answered) return;
    ImGui::TextWrapped("%s", dodge.text.c_str());
    // Either keeps what the session's input held from the start on in an
    // autosave first, when it is in no recording.
    if (dodge.answer.dodgeable) {
        if (ImGui::Button("Play the path")) PlayLabDodgePath(lab);
    } else {
        if (ImGui::Button("Show where no path is left")) ShowLabDodgePicture(lab);
        if (dodge.showPicture && FlowButton("Hide the picture")) dodge.showPicture = false;
    }
    // The room is drawn under the timeline; the band turns red below this.
    ImGui::SetNextItemWidth(std::min(160.0f, ImGui::GetContentRegionAvail().x * 0.45f));
    ImGui::SliderFloat("room: red under##room", &lab->roomThreshold, 0.0f, 100.0f, "%.0f %%");
}

bool DrawRoomOnTimeline(const LabController* lab, const TimelineSpan& span, const ImVec2& bandMin,
                        const ImVec2& bandMax, const ImVec2& graphMin, const ImVec2& graphMax) {
    const LabDodge& dodge = lab->dodge;
    if (!dodge.answered || dodge.answer.room.positions.empty()) return false;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float width = bandMax.x - bandMin.x;
    const int frames = std::max(span.last - span.first, 1);
    const int columns = std::max(1, static_cast<int>(width));
    const float height = graphMax.y - graphMin.y;
    draw->AddRect(graphMin, graphMax, IM_COL32(90, 90, 90, 255));
    ImVec2 previous;
    bool joined = false;
    float first = -1;
    float last = -1;
    for (int x = 0; x < columns; ++x) {
        const int frame = static_cast<int>(span.first + 1 + static_cast<long>(x) * frames / columns);
        float percent = 0;
        if (!LabDodgeRoomAt(dodge, frame, &percent)) {
            joined = false;
            continue;
        }
        const float left = bandMin.x + static_cast<float>(x);
        if (first < 0) first = left;
        last = left;
        draw->AddRectFilled(ImVec2(left, bandMin.y), ImVec2(left + 1.0f, bandMax.y),
                            percent < lab->roomThreshold ? IM_COL32(255, 60, 60, 255) : IM_COL32(70, 170, 100, 255));
        const ImVec2 point(left, graphMax.y - height * std::clamp(percent, 0.0f, 100.0f) / 100.0f);
        if (joined) draw->AddLine(previous, point, IM_COL32(120, 220, 150, 255));
        previous = point;
        joined = true;
    }
    if (first >= 0) {
        // The threshold across the stretch the answer covers.
        const float y = graphMax.y - height * std::clamp(lab->roomThreshold, 0.0f, 100.0f) / 100.0f;
        draw->AddLine(ImVec2(first, y), ImVec2(last + 1.0f, y), IM_COL32(255, 60, 60, 160));
    }
    if (ImGui::IsMouseHoveringRect(ImVec2(bandMin.x, bandMin.y), graphMax)) {
        const int frame = TimelineFrameAt(span, ImGui::GetIO().MousePos.x, bandMin.x, bandMax.x);
        float percent = 0;
        if (LabDodgeRoomAt(dodge, frame, &percent)) ImGui::SetTooltip("frame %d: room %.1f %%", frame, percent);
    }
    return true;
}

void DrawPracticeSection(LabWindowState* state) {
    LabController* lab = &state->lab;
    LabPractice& practice = lab->practice;
    ImGui::Separator();
    ImGui::TextUnformatted("Practice");
    if (!practice.active) {
        WrappedColoured(kQuietColour, "plays from the clip's mark A with your input; a hit or B starts again at A");
        if (ImGui::Button("Practice A to B")) StartLabPractice(lab);
    } else {
        ImGui::TextWrapped("frames %d to %d", practice.from, practice.to);
        if (FlowButton("Stop practice")) StopLabPractice(lab);
    }
    if (practice.attempts == 0) return;
    ImGui::TextWrapped("%d attempts, %d cleared, %zu hits marked; back at A in %.0f ms", practice.attempts,
                       practice.clears, practice.hits.size(), practice.lastReturnMs);
    // The latest attempts, each to keep as a recording.
    const int shown = std::min(practice.attempts, 5);
    for (int attempt = practice.attempts; attempt > practice.attempts - shown; --attempt) {
        const PracticeAttempt& a = practice.tries[static_cast<std::size_t>(attempt - 1)];
        ImGui::TextWrapped("%d: %s at frame %d", attempt, a.cleared ? "cleared" : "hit", a.endFrame);
        char label[48];
        std::snprintf(label, sizeof label, "Save##attempt%d", attempt);
        if (FlowSmallButton(label)) {
            const std::string path = LabPracticeAttemptPath(lab, attempt);
            std::string error;
            if (SaveLabPracticeAttempt(lab, attempt, path, &error)) {
                SetLabNotice(lab, "attempt " + std::to_string(attempt) + " saved to " + path, false);
            } else {
                SetLabNotice(lab, "not saved: " + error, true);
            }
        }
    }
}
