#include "lab/window/graph_plot.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "lab/workbench/graph_series.h"

namespace {

// The log plots hold five decades and three labels beside them, so they
// are a little taller.
constexpr float kLinearHeight = 60.0f;
constexpr float kLogHeight = 72.0f;
// The widest label a plot's values get (graph_axes.cpp formats them).
const char* const kWidestValueLabel = "500 us";

// Working copies for one plot at a time; they live for the whole run so a
// pass allocates nothing.
float g_scratch[kGraphFrames];
ImVec2 g_points[kGraphFrames];

float ValueAgo(const GraphSeries* series, int ago) {
    return series->values[((series->next - 1 - ago) % kGraphFrames + kGraphFrames) % kGraphFrames];
}

// A label beside the plot, centred on its tick's height but kept within the
// plot's, so the top and bottom ones do not stray into the next plot.
void ValueLabel(ImDrawList* draw, ImVec2 plotMin, ImVec2 plotMax, float y, ImU32 colour, const char* label) {
    const ImVec2 size = ImGui::CalcTextSize(label);
    const float top = std::clamp(y - size.y / 2, plotMin.y, plotMax.y - size.y);
    draw->AddText(ImVec2(plotMin.x - ImGui::GetStyle().ItemInnerSpacing.x - size.x, top), colour, label);
}

void TimeLabels(ImDrawList* draw, const GraphTimeAxis* time, float left, float right, float top, ImU32 colour) {
    for (int i = 0; i < time->tickCount; ++i) {
        const GraphTick& tick = time->ticks[i];
        if (tick.label[0] == '\0') continue;
        const float width = ImGui::CalcTextSize(tick.label).x;
        const float x = left + tick.at * (right - left);
        draw->AddText(ImVec2(std::clamp(x - width / 2, left, right - width), top), colour, tick.label);
    }
}

void DrawTooltip(const GraphPlot& plot, const GraphSeries* series, float left, float right) {
    const float share = (ImGui::GetIO().MousePos.x - left) / (right - left);
    if (share < 0.0f || share > 1.0f) return;
    const int ago = static_cast<int>(std::lround((1.0f - share) * static_cast<float>(kGraphFrames - 1)));
    if (ago >= series->count) return;
    const char* when = plot.time == GraphTime::kFrames ? "frames" : "passes";
    ImGui::SetTooltip("%d %s ago: %.1f %s", ago, when, ValueAgo(series, ago), plot.unit);
}

}  // namespace

void DrawGraph(const GraphPlot& plot, const GraphSeries* series) {
    const GraphFigures figures = SummariseGraph(series, g_scratch);
    // Tenths only where they tell something, so the line fits the panel.
    const int medianDecimals = figures.median < 100.0f ? 1 : 0;
    const int maxDecimals = figures.max < 100.0f ? 1 : 0;
    ImGui::TextWrapped("%s  median %.*f  max %.*f %s", plot.title, medianDecimals, static_cast<double>(figures.median),
                maxDecimals, static_cast<double>(figures.max), plot.unit);
    const bool logScale = plot.scale == GraphScale::kLog;
    const GraphAxis axis = logScale ? MicrosecondLogAxis() : LinearGraphAxis(figures.max, plot.unit);
    const GraphTimeAxis time = MakeGraphTimeAxis(plot.time);

    const float margin = ImGui::CalcTextSize(kWidestValueLabel).x + ImGui::GetStyle().ItemInnerSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = logScale ? kLogHeight : kLinearHeight;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 min(origin.x + margin, origin.y);
    const ImVec2 max(origin.x + width, origin.y + height);
    ImGui::Dummy(ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 quiet = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    for (int i = 0; i < axis.tickCount; ++i) {
        const GraphTick& tick = axis.ticks[i];
        const float y = std::round(max.y - tick.at * height);
        if (tick.at > 0.0f && tick.at < 1.0f) draw->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), grid);
        if (tick.label[0] != '\0') ValueLabel(draw, min, max, y, quiet, tick.label);
    }
    for (int i = 0; i < time.tickCount; ++i) {
        const float x = std::round(min.x + time.ticks[i].at * (max.x - min.x));
        if (time.ticks[i].at < 1.0f) draw->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), grid);
    }
    if (logScale) {
        // Everything a frame does must fit under this line. Its label sits
        // beside the plot, where no value can be drawn over it.
        const float y = std::round(max.y - GraphAxisAt(&axis, kGraphBudgetUs) * height);
        draw->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), kGraphBudgetColour);
        ValueLabel(draw, min, max, y, kGraphBudgetColour, kGraphBudgetLabel);
    }

    // Newest at the right edge: a ring not yet full starts part way along,
    // so the time axis holds whatever the count.
    const int count = series->count;
    for (int ago = 0; ago < count; ++ago) {
        const float x = min.x + GraphTimeAt(ago) * (max.x - min.x);
        const float y = max.y - GraphAxisAt(&axis, ValueAgo(series, ago)) * height;
        g_points[count - 1 - ago] = ImVec2(x, y);
    }
    if (count >= 2) draw->AddPolyline(g_points, count, ImGui::GetColorU32(ImGuiCol_PlotLines), ImDrawFlags_None, 1.0f);

    if (plot.timeLabels) {
        const float top = ImGui::GetCursorScreenPos().y;
        ImGui::Dummy(ImVec2(width, ImGui::GetFontSize()));
        TimeLabels(draw, &time, min.x, max.x, top, quiet);
    }
    if (hovered) DrawTooltip(plot, series, min.x, max.x);
}
