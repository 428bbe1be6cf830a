#include "lab/window/files_panel.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "lab/window/compare_panel.h"
#include "lab/window/lab_panels.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
#include "lab/workbench/clip_export.h"
#include "lab/workbench/lab_clips.h"

namespace {

// The list is looked at again this often while the tab is in front.
constexpr double kRelistSeconds = 2.0;

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SetRecordingPath(LabWindowState* state, const std::string& path) {
    std::snprintf(state->recordingPath, sizeof state->recordingPath, "%s", path.c_str());
}

const char* KindHeading(LabFileKind kind) {
    switch (kind) {
        case LabFileKind::kRecent: return "Opened or saved last";
        case LabFileKind::kRecording: return "Recordings beside the boss";
        case LabFileKind::kAutosave: return "Autosaves of this boss";
    }
    return "";
}

// A click picks a file into the path; a double click opens it.
void DrawFileList(LabWindowState* state) {
    if (NowSeconds() - state->filesListedS > kRelistSeconds) {
        state->files = ListLabFiles(state->lab.bossPath, state->settings.recent);
        state->filesListedS = NowSeconds();
    }
    if (state->files.empty()) {
        WrappedColoured(kQuietColour, "no recording or autosave of this boss yet");
        return;
    }
    ImGui::BeginChild("files", ImVec2(0, 160), true);
    int kind = -1;
    for (std::size_t i = 0; i < state->files.size(); ++i) {
        const LabFileEntry& file = state->files[i];
        if (static_cast<int>(file.kind) != kind) {
            kind = static_cast<int>(file.kind);
            WrappedColoured(kQuietColour, "%s", KindHeading(file.kind));
        }
        char when[32] = "";
        std::tm local{};
        if (file.modified != 0 && localtime_r(&file.modified, &local) != nullptr) {
            std::strftime(when, sizeof when, "%m-%d %H:%M", &local);
        }
        const std::string label = file.name + "  " + when;
        if (WrappedSelectable(file.path.c_str(), label.c_str(), state->fileSelected == static_cast<int>(i),
                              ImGuiSelectableFlags_AllowDoubleClick)) {
            state->fileSelected = static_cast<int>(i);
            SetRecordingPath(state, file.path);
            if (ImGui::IsMouseDoubleClicked(0)) state->openRequested = true;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", file.path.c_str());
    }
    ImGui::EndChild();
}

void DrawMarkText(const char* name, int mark, const char* unset) {
    if (mark < 0) {
        WrappedColoured(kQuietColour, "%s: %s", name, unset);
    } else {
        ImGui::TextWrapped("%s: frame %d", name, mark);
    }
}

void DrawClipSection(LabWindowState* state) {
    LabController* lab = &state->lab;
    const ClipFrames frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    ImGui::TextWrapped("Clip: frames %d to %d (%d frames)", frames.first, frames.last, ClipFrameCount(frames));
    DrawMarkText("in (I)", lab->clipRange.in, "frame 0");
    DrawMarkText("out (O)", lab->clipRange.out, "the last frame");
    if (ImGui::Button("Clear marks")) ClearClipRange(&lab->clipRange);
    WrappedColoured(kQuietColour, "or Shift+drag on the timeline");
    ImGui::RadioButton("mp4", &state->clipFormat, 0);
    ImGui::SameLine();
    ImGui::RadioButton("webm", &state->clipFormat, 1);
    ImGui::SameLine();
    ImGui::RadioButton("gif", &state->clipFormat, 2);
    ImGui::SetNextItemWidth(110);
    ImGui::SliderInt("scale", &state->clipScale, kClipMinScale, kClipMaxScale, "x%d");
    WrappedColoured(kQuietColour, "%s", LabClipLayer(lab) ? "with the lab's hit boxes (F2, F3 to leave them out)"
                                                          : "the frames as drawn (F2 adds the hit boxes)");
    const ClipChoice choice = WindowClipChoice(state);
    if (lab->clipExport != nullptr) {
        ImGui::TextWrapped("exporting %s", ClipExportRequestOf(lab->clipExport).path.c_str());
        DrawExportProgress(lab, "Cancel##files");
    } else {
        ImGui::TextWrapped("%s", LabClipPath(lab, choice).c_str());
        if (ImGui::Button("Export clip (Ctrl+E)")) state->exportRequested = true;
    }
}

}  // namespace

void DrawFilesTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    ImGui::TextUnformatted("Recording");
    if (lab->saveNeedsName) {
        // The name asked for: a free one offered, the field ready to change it.
        if (IsLabAutosave(lab, state->recordingPath)) SetRecordingPath(state, LabFreeRecordingPath(lab));
        state->focusRecordingPath = true;
        state->askingName = true;
        lab->saveNeedsName = false;
    }
    if (state->askingName) WrappedColoured(kErrorColour, "name the recording, then Save (Return saves):");
    if (state->focusRecordingPath) {
        ImGui::SetKeyboardFocusHere();
        state->focusRecordingPath = false;
    }
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##recording", state->recordingPath, sizeof state->recordingPath,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        state->saveRequested = true;
    }
    if (ImGui::Button("Save (Ctrl+S)")) state->saveRequested = true;
    if (FlowButton("Open")) state->openRequested = true;
    if (FlowButton("Open and compare")) CompareLabRecording(lab, state->recordingPath);
    WrappedColoured(lab->unsaved ? kChangedColour : kQuietColour, "%s", LabSaveState(lab).c_str());
    DrawFileList(state);
    DrawCompareSection(state);
    ImGui::Separator();
    ImGui::TextUnformatted("Folder for screenshots and clips");
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##shots", state->screenshotFolder, sizeof state->screenshotFolder);
    if (ImGui::Button("Screenshot of the frame (F12)")) state->screenshotRequested = true;
    ImGui::Separator();
    DrawClipSection(state);
}
