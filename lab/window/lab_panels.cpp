#include "lab/window/lab_panels.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "lab/window/compare_panel.h"
#include "lab/window/dodge_panel.h"
#include "lab/window/files_panel.h"
#include "lab/window/graph_plot.h"
#include "lab/window/lab_help.h"
#include "lab/window/lab_window_state.h"
#include "lab/window/panel_colours.h"
#include "lab/window/panel_layout.h"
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
    ImGui::TextWrapped("%s", label);
    ImGui::TableNextColumn();
    if (changed) {
        WrappedColoured(kChangedColour, "%d", value);
    } else {
        ImGui::TextWrapped("%d", value);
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
    ImGui::TableSetupColumn("active");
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
                    WrappedColoured(kChangedColour, "%d", values[c]);
                } else {
                    ImGui::TextWrapped("%d", values[c]);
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
    WrappedCheckbox("in play", "only shots in play", &lab->shotsInPlayOnly);
    WrappedColoured(kQuietColour, "click a shot in the frame to pick it");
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
    ImGui::TextWrapped("pass median %.0f ms, max %.0f", pass.median, pass.max);
    ImGui::TextWrapped("lab CPU a pass: mean %.0f us, max %.0f", own.mean, own.max);
    ImGui::TextWrapped("present CPU: mean %.0f us, max %.0f", present.mean, present.max);
    WrappedColoured(kQuietColour, "last %d frames (10 s at x1); times on a log scale", kGraphFrames);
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

// What the heat layer shows, or why it shows nothing.
void DrawHeatStatus(const LabController* lab) {
    if (!lab->showHeat) {
        WrappedColoured(kQuietColour, "heat: where the shots went, the whole session");
        return;
    }
    const std::string& error = HeatLayerError(lab->heat);
    if (!error.empty()) {
        WrappedColoured(kErrorColour, "heat not gathered");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", error.c_str());
        return;
    }
    int version = 0;
    const bool picture = HeatLayerPicture(lab->heat, &version) != nullptr;
    const Heatmap& heatmap = HeatLayerHeatmap(lab->heat);
    if (!picture) {
        WrappedColoured(kQuietColour, "heat: gathering...");
        return;
    }
    WrappedColoured(kQuietColour, "heat: frames 0-%d, %zu hits%s", HeatLayerFrames(lab->heat),
                    heatmap.hitsOnPlayer.size(), HeatLayerGathering(lab->heat) ? ", gathering..." : "");
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("shot density on a log scale: violet once, through red and orange, to pale yellow for the\n"
                          "most covered cells; the player's path in cyan, a red ring at every hit on the player");
    }
}

void DrawTimeControls(LabWindowState* state) {
    LabController* lab = &state->lab;
    if (ImGui::Button(lab->time.paused ? "Resume" : "Pause")) TogglePause(&lab->time);
    if (FlowButton("Step")) RequestSingleStep(&lab->time);
    if (FlowButton("Back")) StepBackLab(lab);
    if (FlowButton("Restart (F5)")) RestartLab(lab);
    if (lab->hasPreviousSession && FlowButton("Undo (Ctrl+Z)")) UndoLabSession(lab);
    if (FlowButton("Reload")) ReloadLab(lab);
    ImGui::SetNextItemWidth(90);
    int speed = lab->time.speed;
    if (ImGui::Combo("speed", &speed, [](void*, int i, const char** out) {
            *out = kLabSpeeds[i].label;
            return true;
        }, nullptr, kLabSpeedCount)) {
        SetSpeed(&lab->time, speed);
    }
    FlowCheckbox("layer (F3)", &lab->showLayer);
    FlowCheckbox("colour boxes (F2)", &lab->colourBoxes);
    FlowCheckbox("trails (F6)", &lab->showTrails);
    if (lab->showTrails) {
        // On a line of its own, its label after it: never over the box's.
        ImGui::SetNextItemWidth(std::min(160.0f, ImGui::GetContentRegionAvail().x * 0.5f));
        ImGui::SliderInt("frames of trail", &lab->trailLength, 2, kTrailFrames, "%d");
    }
    FlowCheckbox("heat (F7)", &lab->showHeat);
    if (FlowCheckbox("fit the frame", &state->settings.fitFrame)) state->settingsChanged = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("scale the frame to fill its area; off: whole steps only");
    DrawHeatStatus(lab);
}

// What the plug-in did when it failed: the one line, then its stack.
void DrawFailureTab(const LabController* lab) {
    const HostFailure& failure = LabFailure(lab);
    WrappedColoured(kErrorColour, "%s", failure.line.c_str());
    if (failure.backtrace.empty()) {
        WrappedColoured(kQuietColour, "no stack could be read");
    } else {
        for (std::size_t i = 0; i < failure.backtrace.size(); ++i) {
            if (failure.backtrace[i].rfind("... ", 0) == 0) {
                WrappedColoured(kQuietColour, "%s", failure.backtrace[i].c_str());
            } else {
                ImGui::TextWrapped("#%zu %s", i, failure.backtrace[i].c_str());
            }
        }
    }
    if (lab->bossWatch.hasFailureValues) {
        WrappedColoured(kQuietColour, "The Watch tab shows the values the plug-in left when it failed, beside those "
                                      "of the frame on screen.");
    }
    ImGui::Separator();
    ImGui::TextWrapped(
        "The lab goes on: the last good frame stays on screen and every earlier frame can be "
        "reached. Fix the plug-in and rebuild: the new build is re-run to the frame before "
        "the failure and paused there.");
}

struct TabName {
    LabTab tab;
    const char* name;
};
constexpr TabName kTabs[] = {
    {LabTab::kInspector, "Inspector"}, {LabTab::kWatch, "Watch"}, {LabTab::kStops, "Stops"},
    {LabTab::kGraphs, "Graphs"},       {LabTab::kFiles, "Files"}, {LabTab::kFailure, "Failure"},
    {LabTab::kHelp, "Help"},
};

// The pages as a row of labels that wraps onto a second line rather than
// cutting a name short.
void DrawTabRow(LabWindowState* state) {
    LabController* lab = &state->lab;
    const bool failed = LabFailure(lab).kind != HostFailureKind::kNone;
    if (!failed && state->tab == LabTab::kFailure) state->tab = LabTab::kInspector;
    bool first = true;
    for (const TabName& tab : kTabs) {
        if (tab.tab == LabTab::kFailure && !failed) continue;
        const ImVec2 size = ImGui::CalcTextSize(tab.name);
        if (!first) BesideIfFits(size.x + 2 * ImGui::GetStyle().FramePadding.x);
        first = false;
        const bool selected = state->tab == tab.tab;
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(selected ? ImGuiCol_TabActive : ImGuiCol_Tab));
        if (tab.tab == LabTab::kFailure) ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
        if (ImGui::Button(tab.name)) state->tab = tab.tab;
        if (tab.tab == LabTab::kFailure) ImGui::PopStyleColor();
        ImGui::PopStyleColor();
    }
    ImGui::Separator();
}

// The side panel's left edge: dragged, it sets the panel's width.
void DrawPanelEdge(LabWindowState* state, float panelLeft, float height, int windowWidth) {
    ImGui::SetNextWindowPos(ImVec2(panelLeft - 3.0f, 0));
    ImGui::SetNextWindowSize(ImVec2(6.0f, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##panel edge", nullptr, flags);
    ImGui::InvisibleButton("edge", ImVec2(6.0f, height));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (ImGui::IsItemActive()) {
        const int wanted = windowWidth - static_cast<int>(ImGui::GetIO().MousePos.x);
        state->settings.panelWidth = std::max(wanted, kLeastSidePanelWidth);
        state->settings.panelWidth = SidePanelWidth(state, windowWidth);
        state->settingsChanged = true;
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

void DrawSidePanel(LabWindowState* state, int width, int height) {
    LabController* lab = &state->lab;
    const int panelWidth = SidePanelWidth(state, width);
    const float left = static_cast<float>(width - panelWidth);
    ImGui::SetNextWindowPos(ImVec2(left, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(panelWidth), static_cast<float>(height)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin("Lab", nullptr, flags);
    ImGui::TextWrapped("frame %d   %s%s", LabFrame(lab), SpeedLabel(&lab->time),
                       lab->time.paused && !IsFastForwarding(&lab->time) ? "  PAUSED" : "");
    DrawTimeControls(state);
    // F1 and F4 bring their pages to the front; a new failure its own once.
    if (state->showStops) state->tab = LabTab::kStops;
    state->showStops = false;
    if (lab->showHelp) state->tab = LabTab::kHelp;
    lab->showHelp = false;
    if (lab->saveNeedsName) state->tab = LabTab::kFiles;
    const HostFailure& failure = LabFailure(lab);
    if (failure.kind != HostFailureKind::kNone && state->failureShown != LabCrashFrame(lab)) {
        state->failureShown = LabCrashFrame(lab);
        // Not while a field has the keyboard: the page under it would go.
        if (!ImGui::GetIO().WantTextInput) state->tab = LabTab::kFailure;
    }
    if (failure.kind == HostFailureKind::kNone) state->failureShown = -2;
    DrawTabRow(state);
    ImGui::BeginChild("page");
    switch (state->tab) {
        case LabTab::kInspector: DrawInspectorTab(lab); break;
        case LabTab::kWatch: DrawWatchTab(state); break;
        case LabTab::kStops: DrawStopsTab(state); break;
        case LabTab::kGraphs:
            DrawWatchGraphs(state);
            DrawGraphsTab(state);
            break;
        case LabTab::kFiles: DrawFilesTab(state); break;
        case LabTab::kFailure: DrawFailureTab(lab); break;
        case LabTab::kHelp: DrawLabHelp(); break;
    }
    ImGui::EndChild();
    ImGui::End();
    DrawPanelEdge(state, left, static_cast<float>(height), width);
}

// A red tick wherever a frame of the recording had a hit, over the
// scrubber's width: the frames the timeline shows.
void DrawHitMarks(const LabController* lab, const TimelineSpan& span, ImVec2 min, ImVec2 max) {
    static int bins[4096];
    const int width = std::clamp(static_cast<int>(max.x - min.x), 1, 4096);
    const std::vector<FrameHits>& hits = LabHits(lab);
    const int known = static_cast<int>(hits.size());
    const int frames = std::clamp(known - span.first, 0, span.last - span.first);
    BinHitMarks(
        frames,
        [&](int frame) {
            const FrameHits& h = hits[static_cast<std::size_t>(span.first + frame - 1)];
            return h.onBoss + h.onPlayer;
        },
        bins, width);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float covered = TimelineX(span, span.first + frames, min.x, max.x) - min.x;
    for (int b = 0; b < width; ++b) {
        if (bins[b] == 0) continue;
        // Bins cover the frames known so far; they are laid over that share
        // of the scrubber.
        const float left = std::floor(min.x + static_cast<float>(b) * covered / static_cast<float>(width));
        draw->AddRectFilled(ImVec2(left, min.y), ImVec2(left + 1.0f, max.y), IM_COL32(255, 70, 70, 255));
    }
}

// The clip's frames over the scrubber, once a mark is set: a band between
// them and a line at each.
void DrawClipRangeBand(const LabController* lab, const TimelineSpan& span, ImVec2 min, ImVec2 max) {
    if (lab->clipRange.in < 0 && lab->clipRange.out < 0) return;
    const ClipFrames frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    const auto xOf = [&](int frame) { return std::floor(std::clamp(TimelineX(span, frame, min.x, max.x), min.x, max.x)); };
    const float left = xOf(frames.first);
    const float right = std::max(xOf(frames.last), left + 1.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(left, min.y), ImVec2(right, max.y), IM_COL32(80, 200, 255, 60));
    draw->AddRectFilled(ImVec2(left, min.y - 3), ImVec2(left + 2.0f, max.y), IM_COL32(80, 200, 255, 255));
    draw->AddRectFilled(ImVec2(right - 1.0f, min.y - 3), ImVec2(right + 1.0f, max.y), IM_COL32(80, 200, 255, 255));
}

void DrawZoomControls(LabWindowState* state, const TimelineSpan& span, int recorded) {
    const int frame = LabFrame(&state->lab);
    if (FlowSmallButton("zoom in")) ZoomTimeline(&state->timelineView, frame, 0.25f, recorded);
    if (FlowSmallButton("out")) ZoomTimeline(&state->timelineView, frame, 4.0f, recorded);
    if (state->timelineView.last >= 0 && FlowSmallButton("all")) state->timelineView = TimelineView{};
    char shown[64];
    std::snprintf(shown, sizeof shown, "frames %d-%d", span.first, span.last);
    BesideIfFits(ImGui::CalcTextSize(shown).x);
    ImGui::TextColored(kQuietColour, "%s", shown);
}

void DrawTimelinePanel(LabWindowState* state, int width, int height) {
    LabController* lab = &state->lab;
    const float panelWidth = static_cast<float>(width - SidePanelWidth(state, width));
    ImGui::SetNextWindowPos(ImVec2(0, static_cast<float>(height - kTimelineHeight)));
    ImGui::SetNextWindowSize(ImVec2(panelWidth, static_cast<float>(kTimelineHeight)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoTitleBar;
    ImGui::Begin("Timeline", nullptr, flags);
    const int frame = LabFrame(lab);
    const int recorded = LabRecordedFrames(lab);
    ImGui::TextWrapped("frame %d of %d recorded   %s%s", frame, recorded, SpeedLabel(&lab->time),
                       lab->time.paused && !IsFastForwarding(&lab->time) ? "  PAUSED" : "");
    if (frame < recorded) {
        WrappedColoured(kChangedColour, "replaying: %d recorded frames ahead; a game key drops them", recorded - frame);
    }

    if (ImGui::Button("|<")) SeekLab(lab, 0);
    if (FlowButton("-1 s")) JumpLab(lab, -kFramesPerSecond);
    if (FlowButton("-1")) StepBackLab(lab);
    if (FlowButton("+1")) RequestSingleStep(&lab->time);
    if (FlowButton("+1 s")) JumpLab(lab, kFramesPerSecond);
    if (FlowButton(">|")) SeekLab(lab, recorded);
    if (!state->scrubbing) FollowTimeline(&state->timelineView, frame, recorded);
    const TimelineSpan span = TimelineShown(state->timelineView, recorded);
    DrawZoomControls(state, span, recorded);

    // The scrubber over the frames shown: dragging shows the target;
    // letting go goes there, so a drag across a long session re-runs it
    // once, not at every mouse move. No frames yet: nothing to scrub.
    ImGui::SetNextItemWidth(-1);
    if (!state->scrubbing) state->timelineFrame = std::clamp(frame, span.first, std::max(span.last, span.first));
    if (recorded == 0) {
        ImGui::BeginDisabled();
        int none = 0;
        ImGui::SliderInt("##timeline", &none, 0, 1, "no frames yet");
        ImGui::EndDisabled();
    } else {
        ImGui::SliderInt("##timeline", &state->timelineFrame, span.first, span.last, "");
    }
    const ImVec2 scrubMin = ImGui::GetItemRectMin();
    const ImVec2 scrubMax = ImGui::GetItemRectMax();
    const float mouseX = ImGui::GetIO().MousePos.x;
    // The wheel over the scrubber zooms about the frame under the pointer.
    if (ImGui::IsItemHovered() && ImGui::GetIO().MouseWheel != 0.0f && recorded > 0) {
        ZoomTimeline(&state->timelineView, TimelineFrameAt(span, mouseX, scrubMin.x, scrubMax.x),
                     ImGui::GetIO().MouseWheel > 0 ? 0.5f : 2.0f, recorded);
    }
    if (ImGui::IsItemActivated() && ImGui::GetIO().KeyShift) {
        state->rangeDrag = true;
        SetClipIn(&lab->clipRange, TimelineFrameAt(span, mouseX, scrubMin.x, scrubMax.x));
    }
    if (state->rangeDrag) {
        // Shift+drag marks the clip; the fight stays where it is.
        state->timelineFrame = frame;
        state->scrubbing = false;
        if (ImGui::IsItemActive()) {
            SetClipOut(&lab->clipRange, TimelineFrameAt(span, mouseX, scrubMin.x, scrubMax.x));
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
    DrawClipRangeBand(lab, span, scrubMin, scrubMax);
    DrawHitMarks(lab, span, ImVec2(scrubMin.x, scrubMax.y + 1), ImVec2(scrubMax.x, scrubMax.y + 7));
    DrawPhaseBand(lab, span, ImVec2(scrubMin.x, scrubMax.y + 8), ImVec2(scrubMax.x, scrubMax.y + 12));
    DrawStopMarks(lab, span, ImVec2(scrubMin.x, scrubMax.y + 8), ImVec2(scrubMax.x, scrubMax.y + 12));
    // Beside the phase band, the last dodge's room, and its graph under it.
    const bool room = DrawRoomOnTimeline(lab, span, ImVec2(scrubMin.x, scrubMax.y + 13),
                                         ImVec2(scrubMax.x, scrubMax.y + 16), ImVec2(scrubMin.x, scrubMax.y + 18),
                                         ImVec2(scrubMax.x, scrubMax.y + 40));
    if (const int crashFrame = LabCrashFrame(lab); crashFrame >= span.first && crashFrame <= span.last) {
        // Where the plug-in failed: a mark across the scrubber.
        const float x = TimelineX(span, crashFrame, scrubMin.x, scrubMax.x);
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
        char words[200];
        std::snprintf(words, sizeof words, "%s: frame %d of %d", label.c_str(), at, target);
        if (ProgressWithCancel(done, words, "Cancel")) CancelLab(lab);
    }
    DrawExportProgress(lab, "Cancel##timeline");
    if (lab->droppedAtFrame >= 0) {
        WrappedColoured(kQuietColour, "recorded future dropped at frame %d (%d frames)", lab->droppedAtFrame,
                        lab->droppedFrames);
    }
    if (!lab->notice.text.empty() && NowSeconds() - lab->notice.shownAtS < kNoticeSeconds) {
        WrappedColoured(lab->notice.error ? kErrorColour : kChangedColour, "%s", lab->notice.text.c_str());
    }
    ImGui::End();
}

}  // namespace

int SidePanelWidth(const LabWindowState* state, int windowWidth) {
    const int most = std::max(kLeastSidePanelWidth, windowWidth - std::max(windowWidth / 4, 160));
    return std::clamp(state->settings.panelWidth, kLeastSidePanelWidth, most);
}

ClipChoice WindowClipChoice(const LabWindowState* state) {
    static constexpr ClipFormat kFormats[] = {ClipFormat::kMp4, ClipFormat::kWebm, ClipFormat::kGif};
    ClipChoice choice;
    choice.folder = state->screenshotFolder;
    choice.format = kFormats[std::clamp(state->clipFormat, 0, 2)];
    choice.scale = std::clamp(state->clipScale, kClipMinScale, kClipMaxScale);
    return choice;
}

void DrawExportProgress(LabController* lab, const char* cancelId) {
    if (lab->clipExport == nullptr) return;
    const ClipExportStatus status = ClipExportProgress(lab->clipExport);
    const char* what = status.phase == ClipExportPhase::kReaching  ? "clip: to its first frame"
                       : status.phase == ClipExportPhase::kFrames ? "clip: frame"
                                                                   : "clip: finishing";
    char words[160];
    std::snprintf(words, sizeof words, "%s %d of %d", what, status.done, status.total);
    const float done = status.total > 0 ? static_cast<float>(status.done) / static_cast<float>(status.total) : 0.0f;
    if (ProgressWithCancel(done, words, cancelId)) CancelLabClipExport(lab);
}

void InitLabWindowState(LabWindowState* state, const std::string& bossPath) {
    const std::string recording = LabRecordingPath(bossPath);
    std::snprintf(state->recordingPath, sizeof state->recordingPath, "%s", recording.c_str());
    std::snprintf(state->screenshotFolder, sizeof state->screenshotFolder, ".");
    state->clipFormat = 0;
    state->clipScale = 1;
    state->tab = LabTab::kInspector;
    state->failureShown = -2;
    state->filesListedS = -1e9;
    state->fileSelected = -1;
    state->timelineView = TimelineView{};
}

void TakeLabPanelRequests(LabWindowState* state) {
    LabController* lab = &state->lab;
    if (state->saveRequested) {
        state->saveRequested = false;
        if (SaveLabRecording(lab, state->recordingPath)) {
            NoteRecentFile(&state->settings, state->recordingPath);
            state->settingsChanged = true;
            state->filesListedS = -1e9;
            state->askingName = false;
        }
    }
    if (state->openRequested) {
        state->openRequested = false;
        if (OpenLabRecording(lab, state->recordingPath)) {
            NoteRecentFile(&state->settings, state->recordingPath);
            state->settingsChanged = true;
            state->filesListedS = -1e9;
        }
    }
    if (state->exportRequested) {
        state->exportRequested = false;
        StartLabClipExport(lab, WindowClipChoice(state));
    }
}

void DrawLabPanels(LabWindowState* state, int width, int height) {
    DrawSidePanel(state, width, height);
    DrawTimelinePanel(state, width, height);
}
