#include "lab/window/lab_panels.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "lab/window/compare_panel.h"
#include "lab/window/dodge_panel.h"
#include "lab/window/graph_plot.h"
#include "lab/window/lab_help.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/stops_panel.h"
#include "lab/window/watch_panels.h"
#include "lab/workbench/clip_export.h"
#include "lab/workbench/heat_layer.h"
#include "lab/workbench/lab_clips.h"
#include "lab/workbench/lab_keys.h"
#include "lab/workbench/previous_records.h"
#include "lab/workbench/timeline.h"
#include "sim/entity.h"
#include "sim/simulation.h"

namespace {

constexpr double kNoticeSeconds = 6.0;

// Room for the largest shot list the inspector shows, and for a graph's
// working copy; both live for the whole run so a pass allocates nothing.
constexpr int kMaxListedShots = 1 << 16;
int g_listed[kMaxListedShots];
float g_scratch[kGraphFrames];

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DrawValue(const char* label, int value, bool changed) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
    if (changed) {
        ImGui::TextColored(kChangedColour, "%d", value);
    } else {
        ImGui::Text("%d", value);
    }
}

template <CharacterRecord C> void CharacterFields(const char* id, const C* c, unsigned changed) {
    if (!ImGui::BeginTable(id, 4, ImGuiTableFlags_SizingStretchProp)) return;
    const HitBox box = GetHitBox(c);
    DrawValue("x", c->x, changed & kFieldX);
    DrawValue("y", c->y, changed & kFieldY);
    DrawValue("x px", MilliToPixel(c->x), changed & kFieldX);
    DrawValue("y px", MilliToPixel(c->y), changed & kFieldY);
    DrawValue("width", c->width, changed & kFieldWidth);
    DrawValue("height", c->height, changed & kFieldHeight);
    DrawValue("hitWidth", c->hitWidth, changed & kFieldHitWidth);
    DrawValue("hitHeight", c->hitHeight, changed & kFieldHitHeight);
    DrawValue("hit left px", MilliToPixel(box.left), changed & (kFieldX | kFieldWidth | kFieldHitWidth));
    DrawValue("hit top px", MilliToPixel(box.top), changed & (kFieldY | kFieldHeight | kFieldHitHeight));
    DrawValue("active", c->active, changed & kFieldActive);
    DrawValue("param", c->param, changed & kFieldParam);
    DrawValue("shotCount", c->shotCount, changed & kFieldShotCount);
    DrawValue("in play", c->shots ? CountActiveShots(c) : 0, false);
    ImGui::EndTable();
}

void DrawShotTable(LabController* lab, int side, const Shot* shots, int count) {
    const int listed = ListShots(shots, std::min(count, kMaxListedShots), lab->shotsInPlayOnly, g_listed);
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp;
    const char* id = side == 0 ? "player shots" : "boss shots";
    if (!ImGui::BeginTable(id, 6, flags, ImVec2(0, 180))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("#");
    ImGui::TableSetupColumn("in play");
    ImGui::TableSetupColumn("x");
    ImGui::TableSetupColumn("y");
    ImGui::TableSetupColumn("param");
    ImGui::TableSetupColumn("param2");
    ImGui::TableHeadersRow();
    // Only the rows in view are drawn, so 512 shots cost what 10 do.
    ImGuiListClipper clipper;
    clipper.Begin(listed);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const int i = g_listed[row];
            const Shot& shot = shots[i];
            const unsigned changed = ChangedShotFields(&lab->previous, side, i, &shot);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char label[16];
            std::snprintf(label, sizeof label, "%d", i);
            const bool selected = lab->selectedSide == side && lab->selectedShot == i;
            if (ImGui::Selectable(label, selected, ImGuiSelectableFlags_SpanAllColumns)) {
                lab->selectedSide = selected ? -1 : side;
                lab->selectedShot = selected ? -1 : i;
            }
            const int values[5] = {shot.active, shot.x, shot.y, shot.param, shot.param2};
            const unsigned bits[5] = {kFieldActive, kFieldX, kFieldY, kFieldParam, kFieldParam2};
            for (int c = 0; c < 5; ++c) {
                ImGui::TableNextColumn();
                if (changed & bits[c]) {
                    ImGui::TextColored(kChangedColour, "%d", values[c]);
                } else {
                    ImGui::Text("%d", values[c]);
                }
            }
        }
    }
    ImGui::EndTable();
}

void DrawInspectorTab(LabController* lab) {
    const Simulation* simulation = LabSimulation(lab);
    const Boss* boss = SimulationBoss(simulation);
    const Player* player = SimulationPlayer(simulation);
    ImGui::PushStyleColor(ImGuiCol_Text, kQuietColour);
    ImGui::TextWrapped("milli-pixels unless marked px; what this frame changed in yellow");
    ImGui::PopStyleColor();
    if (ImGui::CollapsingHeader("Boss", ImGuiTreeNodeFlags_DefaultOpen)) {
        CharacterFields("boss", boss, ChangedBossFields(&lab->previous, boss));
    }
    if (ImGui::CollapsingHeader("Player", ImGuiTreeNodeFlags_DefaultOpen)) {
        CharacterFields("player", player, ChangedPlayerFields(&lab->previous, player));
    }
    ImGui::Checkbox("only shots in play", &lab->shotsInPlayOnly);
    if (ImGui::CollapsingHeader("Boss shots", ImGuiTreeNodeFlags_DefaultOpen)) {
        DrawShotTable(lab, 1, boss->shots, boss->shotCount);
    }
    if (ImGui::CollapsingHeader("Player shots")) DrawShotTable(lab, 0, player->shots, player->shotCount);
}

void DrawGraphsTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    // The window's own figures first, so they are seen without scrolling.
    const GraphFigures pass = SummariseGraph(&state->passMs, g_scratch);
    const GraphFigures own = SummariseGraph(&state->labCpuUs, g_scratch);
    const GraphFigures present = SummariseGraph(&state->presentCpuUs, g_scratch);
    ImGui::Text("pass median %.0f ms, max %.0f", pass.median, pass.max);
    ImGui::Text("lab CPU a pass: mean %.0f us, max %.0f", own.mean, own.max);
    ImGui::Text("present CPU: mean %.0f us, max %.0f", present.mean, present.max);
    ImGui::TextColored(kQuietColour, "last %d frames (10 s at x1); times on a log scale", kGraphFrames);
    using enum GraphScale;
    using enum GraphTime;
    DrawGraph({"DLL_Update", "us", kLog, kFrames, false}, &lab->graphs[kGraphUpdateUs]);
    DrawGraph({"DLL_UpdateShot", "us", kLog, kFrames, false}, &lab->graphs[kGraphUpdateShotUs]);
    DrawGraph({"boss shots in play", "", kLinear, kFrames, false}, &lab->graphs[kGraphBossShots]);
    DrawGraph({"player shots in play", "", kLinear, kFrames, false}, &lab->graphs[kGraphPlayerShots]);
    DrawGraph({"hits per frame", "", kLinear, kFrames, true}, &lab->graphs[kGraphHits]);
    ImGui::Separator();
    DrawGraph({"pass", "ms", kLinear, kPasses, false}, &state->passMs);
    DrawGraph({"lab CPU a pass", "us", kLinear, kPasses, true}, &state->labCpuUs);

}

// A mark as the Files tab shows it.
void DrawMarkText(const char* name, int mark, const char* unset) {
    if (mark < 0) {
        ImGui::TextColored(kQuietColour, "%s: %s", name, unset);
    } else {
        ImGui::Text("%s: frame %d", name, mark);
    }
}

// The export under way: how far, and a way out. Shown in the Files tab and
// under the timeline, so it is in sight whatever tab is in front.
void DrawExportProgress(LabController* lab, const char* cancelId) {
    if (lab->clipExport == nullptr) return;
    const ClipExportStatus status = ClipExportProgress(lab->clipExport);
    const char* what = status.phase == ClipExportPhase::kReaching  ? "clip: to its first frame"
                       : status.phase == ClipExportPhase::kFrames ? "clip: frame"
                                                                   : "clip: finishing";
    char overlay[160];
    std::snprintf(overlay, sizeof overlay, "%s %d of %d", what, status.done, status.total);
    const float done = status.total > 0 ? static_cast<float>(status.done) / static_cast<float>(status.total) : 0.0f;
    ImGui::ProgressBar(std::clamp(done, 0.0f, 1.0f), ImVec2(-90, 0), overlay);
    ImGui::SameLine();
    if (ImGui::Button(cancelId)) CancelLabClipExport(lab);
}

void DrawClipSection(LabWindowState* state) {
    LabController* lab = &state->lab;
    const ClipFrames frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    ImGui::Text("Clip: frames %d to %d (%d frames)", frames.first, frames.last, ClipFrameCount(frames));
    DrawMarkText("in (I)", lab->clipRange.in, "frame 0");
    ImGui::SameLine(180);
    DrawMarkText("out (O)", lab->clipRange.out, "the last frame");
    if (ImGui::Button("Clear marks")) ClearClipRange(&lab->clipRange);
    ImGui::SameLine();
    ImGui::TextColored(kQuietColour, "or Shift+drag on the timeline");
    ImGui::RadioButton("mp4", &state->clipFormat, 0);
    ImGui::SameLine();
    ImGui::RadioButton("webm", &state->clipFormat, 1);
    ImGui::SameLine();
    ImGui::RadioButton("gif", &state->clipFormat, 2);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    ImGui::SliderInt("scale", &state->clipScale, kClipMinScale, kClipMaxScale, "x%d");
    ImGui::TextColored(kQuietColour, "%s", LabClipLayer(lab) ? "with the lab's hit boxes (F2, F3 to leave them out)"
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

void DrawFilesTab(LabWindowState* state) {
    LabController* lab = &state->lab;
    ImGui::TextUnformatted("Recording");
    ImGui::InputText("##recording", state->recordingPath, sizeof state->recordingPath);
    if (ImGui::Button("Save (Ctrl+S)")) state->saveRequested = true;
    ImGui::SameLine();
    if (ImGui::Button("Open")) state->openRequested = true;
    ImGui::TextColored(kQuietColour, "%s", lab->unsaved ? "unsaved live input: autosaved every 10 s and on close"
                                                          : "nothing unsaved");
    if (!lab->autosavePath.empty()) ImGui::TextWrapped("last autosave: %s", lab->autosavePath.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Folder for screenshots and clips");
    ImGui::InputText("##shots", state->screenshotFolder, sizeof state->screenshotFolder);
    if (ImGui::Button("Screenshot of the frame (F12)")) state->screenshotRequested = true;
    DrawCompareSection(state);
    ImGui::Separator();
    DrawClipSection(state);
}

// What the heat layer shows, or why it shows nothing.
void DrawHeatStatus(const LabController* lab) {
    if (!lab->showHeat) {
        ImGui::TextColored(kQuietColour, "where the shots went, the whole session");
        return;
    }
    const std::string& error = HeatLayerError(lab->heat);
    if (!error.empty()) {
        ImGui::TextColored(kErrorColour, "not gathered");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", error.c_str());
        return;
    }
    int version = 0;
    const bool picture = HeatLayerPicture(lab->heat, &version) != nullptr;
    const Heatmap& heatmap = HeatLayerHeatmap(lab->heat);
    if (!picture) {
        ImGui::TextColored(kQuietColour, "gathering...");
        return;
    }
    ImGui::TextColored(kQuietColour, "frames 0-%d, %zu hits%s", HeatLayerFrames(lab->heat), heatmap.hitsOnPlayer.size(),
                       HeatLayerGathering(lab->heat) ? ", gathering..." : "");
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("shot density on a log scale: violet once, through red and orange, to pale yellow for the\n"
                          "most covered cells; the player's path in cyan, a red ring at every hit on the player");
    }
}

void DrawTimeControls(LabController* lab) {
    if (ImGui::Button(lab->time.paused ? "Resume" : "Pause")) TogglePause(&lab->time);
    ImGui::SameLine();
    if (ImGui::Button("Step")) RequestSingleStep(&lab->time);
    ImGui::SameLine();
    if (ImGui::Button("Back")) StepBackLab(lab);
    ImGui::SameLine();
    if (ImGui::Button("Restart")) RestartLab(lab);
    ImGui::SameLine();
    if (ImGui::Button("Reload")) ReloadLab(lab);
    ImGui::SetNextItemWidth(120);
    int speed = lab->time.speed;
    if (ImGui::Combo("speed", &speed, [](void*, int i, const char** out) {
            *out = kLabSpeeds[i].label;
            return true;
        }, nullptr, kLabSpeedCount)) {
        SetSpeed(&lab->time, speed);
    }
    ImGui::SameLine();
    ImGui::Checkbox("layer", &lab->showLayer);
    ImGui::SameLine();
    ImGui::Checkbox("colour boxes", &lab->colourBoxes);
    ImGui::Checkbox("trails (F6)", &lab->showTrails);
    if (lab->showTrails) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        ImGui::SliderInt("##trail", &lab->trailLength, 2, kTrailFrames, "%d frames");
    }
    ImGui::SameLine();
    ImGui::Checkbox("heat (F7)", &lab->showHeat);
    ImGui::SameLine();
    DrawHeatStatus(lab);
}

// What the plug-in did when it failed: the one line, then its stack.
void DrawFailureTab(const LabController* lab) {
    const HostFailure& failure = LabFailure(lab);
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
    ImGui::TextWrapped("%s", failure.line.c_str());
    ImGui::PopStyleColor();
    if (failure.backtrace.empty()) {
        ImGui::TextColored(kQuietColour, "no stack could be read");
    } else {
        for (std::size_t i = 0; i < failure.backtrace.size(); ++i) {
            ImGui::TextWrapped("#%zu %s", i, failure.backtrace[i].c_str());
        }
    }
    ImGui::Separator();
    ImGui::TextWrapped(
        "The lab goes on: the last good frame stays on screen and every earlier frame can be "
        "reached. Fix the plug-in and rebuild: the new build is re-run to the frame before "
        "the failure and paused there.");
}

void DrawSidePanel(LabWindowState* state, int width, int height) {
    LabController* lab = &state->lab;
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(width - kSidePanelWidth), 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(kSidePanelWidth), static_cast<float>(height)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin("Lab", nullptr, flags);
    ImGui::Text("frame %d   %s%s", LabFrame(lab), SpeedLabel(&lab->time),
                lab->time.paused && !IsFastForwarding(&lab->time) ? "  PAUSED" : "");
    DrawTimeControls(lab);
    if (ImGui::BeginTabBar("tabs")) {
        if (ImGui::BeginTabItem("Inspector")) {
            DrawInspectorTab(lab);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Watch")) {
            DrawWatchTab(state);
            ImGui::EndTabItem();
        }
        ImGuiTabItemFlags stopsFlags = 0;
        if (state->showStops) stopsFlags |= ImGuiTabItemFlags_SetSelected;
        if (ImGui::BeginTabItem("Stops", nullptr, stopsFlags)) {
            DrawStopsTab(state);
            ImGui::EndTabItem();
        }
        state->showStops = false;
        if (ImGui::BeginTabItem("Graphs")) {
            DrawWatchGraphs(state);
            DrawGraphsTab(state);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Files")) {
            DrawFilesTab(state);
            ImGui::EndTabItem();
        }
        if (LabFailure(lab).kind != HostFailureKind::kNone) {
            // Brought to the front once, when the failure is new.
            static int shownFailureFrame = -2;
            ImGuiTabItemFlags failureFlags = 0;
            if (shownFailureFrame != LabCrashFrame(lab)) failureFlags |= ImGuiTabItemFlags_SetSelected;
            shownFailureFrame = LabCrashFrame(lab);
            if (ImGui::BeginTabItem("Failure", nullptr, failureFlags)) {
                DrawFailureTab(lab);
                ImGui::EndTabItem();
            }
        }
        ImGuiTabItemFlags helpFlags = 0;
        if (lab->showHelp) helpFlags |= ImGuiTabItemFlags_SetSelected;
        if (ImGui::BeginTabItem("Help", nullptr, helpFlags)) {
            DrawLabHelp();
            ImGui::EndTabItem();
        }
        lab->showHelp = false;
        ImGui::EndTabBar();
    }
    ImGui::End();
}

// A red tick wherever a frame of the recording had a hit, over the
// scrubber's width.
void DrawHitMarks(const LabController* lab, ImVec2 min, ImVec2 max) {
    static int bins[4096];
    const int width = std::clamp(static_cast<int>(max.x - min.x), 1, 4096);
    const std::vector<FrameHits>& hits = LabHits(lab);
    const int frames = static_cast<int>(hits.size());
    BinHitMarks(
        frames,
        [&](int frame) {
            const FrameHits& h = hits[static_cast<std::size_t>(frame - 1)];
            return h.onBoss + h.onPlayer;
        },
        bins, width);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float span = static_cast<float>(width) * static_cast<float>(frames) /
                       static_cast<float>(std::max(LabRecordedFrames(lab), 1));
    for (int b = 0; b < width; ++b) {
        if (bins[b] == 0) continue;
        // Bins cover the frames known so far; they are laid over that share
        // of a scrubber that spans the whole recording.
        const float x = min.x + static_cast<float>(b) * span / static_cast<float>(width);
        // A whole pixel wide, so the rasteriser covers it wherever it falls.
        const float left = std::floor(x);
        draw->AddRectFilled(ImVec2(left, min.y), ImVec2(left + 1.0f, max.y), IM_COL32(255, 70, 70, 255));
    }
}

// The clip's frames over the scrubber, once a mark is set: a band between
// them and a line at each.
void DrawClipRangeBand(const LabController* lab, ImVec2 min, ImVec2 max) {
    if (lab->clipRange.in < 0 && lab->clipRange.out < 0) return;
    const int recorded = std::max(LabRecordedFrames(lab), 1);
    const ClipFrames frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    auto xOf = [&](int frame) {
        return std::floor(min.x + (max.x - min.x) * static_cast<float>(frame) / static_cast<float>(recorded));
    };
    const float left = xOf(frames.first);
    const float right = std::max(xOf(frames.last), left + 1.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(left, min.y), ImVec2(right, max.y), IM_COL32(80, 200, 255, 60));
    draw->AddRectFilled(ImVec2(left, min.y - 3), ImVec2(left + 2.0f, max.y), IM_COL32(80, 200, 255, 255));
    draw->AddRectFilled(ImVec2(right - 1.0f, min.y - 3), ImVec2(right + 1.0f, max.y), IM_COL32(80, 200, 255, 255));
}

void DrawTimelinePanel(LabWindowState* state, int width, int height) {
    LabController* lab = &state->lab;
    const float panelWidth = static_cast<float>(width - kSidePanelWidth);
    ImGui::SetNextWindowPos(ImVec2(0, static_cast<float>(height - kTimelineHeight)));
    ImGui::SetNextWindowSize(ImVec2(panelWidth, static_cast<float>(kTimelineHeight)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin("Timeline", nullptr, flags);
    const int frame = LabFrame(lab);
    const int recorded = LabRecordedFrames(lab);
    ImGui::Text("frame %d of %d recorded   %s%s", frame, recorded, SpeedLabel(&lab->time),
                lab->time.paused && !IsFastForwarding(&lab->time) ? "  PAUSED" : "");
    if (frame < recorded) {
        ImGui::SameLine();
        ImGui::TextColored(kChangedColour, "  replaying: %d recorded frames ahead; a game key drops them",
                           recorded - frame);
    }

    if (ImGui::Button("|<")) SeekLab(lab, 0);
    ImGui::SameLine();
    if (ImGui::Button("-1 s")) JumpLab(lab, -kFramesPerSecond);
    ImGui::SameLine();
    if (ImGui::Button("-1")) StepBackLab(lab);
    ImGui::SameLine();
    if (ImGui::Button("+1")) RequestSingleStep(&lab->time);
    ImGui::SameLine();
    if (ImGui::Button("+1 s")) JumpLab(lab, kFramesPerSecond);
    ImGui::SameLine();
    if (ImGui::Button(">|")) SeekLab(lab, recorded);

    // The scrubber: dragging shows the target; letting go goes there, so a
    // drag across a long session re-runs it once, not at every mouse move.
    ImGui::SetNextItemWidth(-1);
    if (!state->scrubbing) state->timelineFrame = frame;
    ImGui::SliderInt("##timeline", &state->timelineFrame, 0, std::max(recorded, 1), "frame %d");
    const ImVec2 scrubMin = ImGui::GetItemRectMin();
    const ImVec2 scrubMax = ImGui::GetItemRectMax();
    const float mouseX = ImGui::GetIO().MousePos.x;
    if (ImGui::IsItemActivated() && ImGui::GetIO().KeyShift) {
        state->rangeDrag = true;
        SetClipIn(&lab->clipRange, TimelineFrameAt(mouseX, scrubMin.x, scrubMax.x, recorded));
    }
    if (state->rangeDrag) {
        // Shift+drag marks the clip; the fight stays where it is.
        state->timelineFrame = frame;
        state->scrubbing = false;
        if (ImGui::IsItemActive()) {
            SetClipOut(&lab->clipRange, TimelineFrameAt(mouseX, scrubMin.x, scrubMax.x, recorded));
        } else {
            state->rangeDrag = false;
        }
    } else {
        state->scrubbing = ImGui::IsItemActive();
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            SetPaused(&lab->time, true);
            SeekLab(lab, std::min(state->timelineFrame, recorded));
        }
    }
    DrawClipRangeBand(lab, scrubMin, scrubMax);
    DrawHitMarks(lab, ImVec2(scrubMin.x, scrubMax.y + 1), ImVec2(scrubMax.x, scrubMax.y + 7));
    DrawPhaseBand(lab, ImVec2(scrubMin.x, scrubMax.y + 8), ImVec2(scrubMax.x, scrubMax.y + 12), recorded);
    DrawStopMarks(lab, ImVec2(scrubMin.x, scrubMax.y + 8), ImVec2(scrubMax.x, scrubMax.y + 12), recorded);
    // Beside the phase band, the last dodge's room, and its graph under it.
    const bool room = DrawRoomOnTimeline(lab, ImVec2(scrubMin.x, scrubMax.y + 13), ImVec2(scrubMax.x, scrubMax.y + 16),
                                         ImVec2(scrubMin.x, scrubMax.y + 18), ImVec2(scrubMax.x, scrubMax.y + 40),
                                         recorded);
    if (const int crashFrame = LabCrashFrame(lab); crashFrame >= 0) {
        // Where the plug-in failed: a mark across the scrubber.
        const float x = scrubMin.x + (scrubMax.x - scrubMin.x) * static_cast<float>(crashFrame) /
                                         static_cast<float>(std::max(recorded, 1));
        const float left = std::floor(std::min(x, scrubMax.x - 2.0f));
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(left, scrubMin.y - 2), ImVec2(left + 2.0f, scrubMax.y + 7),
                                                  IM_COL32(255, 150, 0, 255));
        if (ImGui::IsMouseHoveringRect(ImVec2(left - 3, scrubMin.y - 2), ImVec2(left + 5, scrubMax.y + 7))) {
            ImGui::SetTooltip("frame %d: %s", crashFrame, LabFailure(lab).line.c_str());
        }
    }
    ImGui::Dummy(ImVec2(0, room ? 41.0f : 13.0f));
    if (LabBusy(lab) && NowSeconds() - lab->workStartS > 0.15) {
        // Long work on the host: how far it is, and a way out.
        int at = 0;
        int target = 0;
        const std::string label = LabWorkLabel(lab, &at, &target);
        const float done = target > 0 ? static_cast<float>(at) / static_cast<float>(target) : 0.0f;
        char overlay[160];
        std::snprintf(overlay, sizeof overlay, "%s: frame %d of %d", label.c_str(), at, target);
        ImGui::ProgressBar(std::clamp(done, 0.0f, 1.0f), ImVec2(-90, 0), overlay);
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) CancelLab(lab);
    }
    DrawExportProgress(lab, "Cancel##timeline");
    if (lab->droppedAtFrame >= 0) {
        ImGui::TextColored(kQuietColour, "recorded future dropped at frame %d (%d frames)",
                           lab->droppedAtFrame, lab->droppedFrames);
    }
    if (!lab->notice.text.empty() && NowSeconds() - lab->notice.shownAtS < kNoticeSeconds) {
        ImGui::PushStyleColor(ImGuiCol_Text, lab->notice.error ? kErrorColour : kChangedColour);
        ImGui::TextWrapped("%s", lab->notice.text.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::End();
}

}  // namespace

ClipChoice WindowClipChoice(const LabWindowState* state) {
    static constexpr ClipFormat kFormats[] = {ClipFormat::kMp4, ClipFormat::kWebm, ClipFormat::kGif};
    ClipChoice choice;
    choice.folder = state->screenshotFolder;
    choice.format = kFormats[std::clamp(state->clipFormat, 0, 2)];
    choice.scale = std::clamp(state->clipScale, kClipMinScale, kClipMaxScale);
    return choice;
}

void DrawLabPanels(LabWindowState* state, int width, int height) {
    DrawSidePanel(state, width, height);
    DrawTimelinePanel(state, width, height);
}
