// The Graphs tab's plots laid out headless, as the tab stacks them: labels
// beside and under the plots, never over a value, a line or each other; the
// values inside their plot, the newest at its right edge.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "headless_imgui.h"
#include "lab/window/graph_plot.h"
#include "lab/window/lab_window_state.h"
#include "lab/workbench/graph_series.h"

namespace {

struct SeriesCase {
    const char* name;
    int count;
    float (*value)(int i);
};

void PrintTo(const SeriesCase& c, std::ostream* out) { *out << c.name; }

const SeriesCase kSeries[] = {
    {"empty", 0, [](int) { return 0.0f; }},
    {"one value", 1, [](int) { return 5.0f; }},
    {"a tenth of the ring", kGraphFrames / 10, [](int i) { return 2.0f + static_cast<float>(i % 9); }},
    {"a full ring of microseconds", kGraphFrames, [](int i) { return 0.5f + static_cast<float>(i % 13); }},
    // Over the budget and past the log plot's top (100 ms); far past the
    // linear plots' round top for nothing.
    {"over every top", kGraphFrames, [](int i) { return i % 2 == 0 ? 20000.0f : 5e6f; }},
    {"thousands", kGraphFrames, [](int i) { return 12000.0f + static_cast<float>(i); }},
};

// The tab's kinds of plot, stacked as it stacks them.
const GraphPlot kStack[] = {
    {"DLL_Update", "us", GraphScale::kLog, GraphTime::kFrames, false},
    {"boss shots in play", "", GraphScale::kLinear, GraphTime::kFrames, true},
    {"lab CPU a pass", "us", GraphScale::kLinear, GraphTime::kPasses, true},
};

class GraphPlotLayout : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(GraphPlotLayout, LabelsStayClearOfValuesLinesAndEachOther) {
    const SeriesCase& c = GetParam();
    static GraphSeries series;
    ClearGraph(&series);
    for (int i = 0; i < c.count; ++i) PushGraph(&series, c.value(i));

    HeadlessImGui imgui(1020, 1080);
    const ImVec2 pos(1020 - kDefaultSidePanelWidth, 0);
    const ImVec2 size(kDefaultSidePanelWidth, 1080);
    const auto drawStack = [&] {
        for (const GraphPlot& plot : kStack) DrawGraph(plot, &series);
    };
    const ImDrawData* drawn = imgui.Frame(pos, size, drawStack);
    const std::vector<DrawnShape> shapes = DrawnShapes(drawn);
    const ImU32 frameColour = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImU32 lineColour = ImGui::GetColorU32(ImGuiCol_PlotLines);

    std::vector<DrawnShape> frames;
    std::vector<DrawnShape> glyphs;
    std::vector<DrawnShape> budgets;
    std::vector<DrawnShape> values;
    for (const DrawnShape& shape : shapes) {
        if (shape.glyph) {
            glyphs.push_back(shape);
        } else if (shape.colour == frameColour) {
            frames.push_back(shape);
        } else if (shape.colour == kGraphBudgetColour) {
            budgets.push_back(shape);
        } else if (shape.colour == lineColour) {
            values.push_back(shape);
        }
    }
    std::sort(frames.begin(), frames.end(), [](const DrawnShape& a, const DrawnShape& b) { return a.min.y < b.min.y; });
    ASSERT_EQ(frames.size(), std::size(kStack));

    // Labels: whole inside the panel, none over another, none in a plot.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const DrawnShape& glyph = glyphs[i];
        EXPECT_TRUE(Inside(glyph, pos, ImVec2(pos.x + size.x, pos.y + size.y)))
            << "a glyph at x " << glyph.min.x << ".." << glyph.max.x << " is cut off by the panel";
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
            EXPECT_FALSE(Overlap(glyph, glyphs[j])) << "glyphs overlap at " << glyph.min.x << "," << glyph.min.y;
        }
        for (const DrawnShape& frame : frames) {
            EXPECT_FALSE(Overlap(glyph, frame)) << "a label lies in the plot at y " << frame.min.y;
        }
    }

    for (std::size_t p = 0; p < frames.size(); ++p) {
        const DrawnShape& frame = frames[p];
        SCOPED_TRACE(kStack[p].title);
        // Values are labelled beside the plot, and time under the last of
        // the plots that share it.
        int beside = 0;
        int under = 0;
        for (const DrawnShape& glyph : glyphs) {
            if (glyph.max.x <= frame.min.x && glyph.min.y >= frame.min.y && glyph.max.y <= frame.max.y) ++beside;
            if (glyph.min.y >= frame.max.y && glyph.max.y <= frame.max.y + ImGui::GetFontSize() + 8) ++under;
        }
        EXPECT_GT(beside, 0) << "no value labels";
        if (kStack[p].timeLabels) {
            EXPECT_GT(under, 0) << "no time labels";
        }

        // The 17 ms line crosses the whole plot of export times.
        const bool log = kStack[p].scale == GraphScale::kLog;
        const auto budget = std::find_if(budgets.begin(), budgets.end(),
                                         [&](const DrawnShape& b) { return Overlap(b, frame); });
        EXPECT_EQ(budget != budgets.end(), log) << "the budget line is only on export times";
        if (log && budget != budgets.end()) {
            EXPECT_LE(budget->min.x, frame.min.x + 1);
            EXPECT_GE(budget->max.x, frame.max.x - 1);
        }

        // The values: inside the plot, the newest at its right edge and the
        // oldest as far back from it as the ring holds values.
        float left = frame.max.x;
        float right = frame.min.x;
        for (const DrawnShape& segment : values) {
            if (!Overlap(segment, frame)) continue;
            // A segment of the 1-pixel line reaches half a pixel past its
            // ends.
            EXPECT_TRUE(Inside(segment, ImVec2(frame.min.x - 0.5f, frame.min.y - 0.5f),
                               ImVec2(frame.max.x + 0.5f, frame.max.y + 0.5f)))
                << "a value drawn at " << segment.min.x << "," << segment.min.y << " .. " << segment.max.x << ","
                << segment.max.y << " outside the plot";
            left = std::min(left, segment.min.x);
            right = std::max(right, segment.max.x);
        }
        if (c.count >= 2) {
            const float width = frame.max.x - frame.min.x;
            EXPECT_NEAR(right, frame.max.x, 1.0f);
            EXPECT_NEAR(left, frame.min.x + GraphTimeAt(c.count - 1) * width, 1.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Series, GraphPlotLayout, ::testing::ValuesIn(kSeries),
                         [](const ::testing::TestParamInfo<SeriesCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
