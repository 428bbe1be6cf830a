// The Help tab laid out headless at the side panel's sizes: what the keys
// do must be readable, in a column of its own that its words wrap in, with
// nothing cut off at a column's edge.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <iterator>
#include <ostream>
#include <string>

#include "headless_imgui.h"
#include "lab/window/lab_help.h"
#include "lab/window/lab_window_state.h"
#include "lab/workbench/lab_keys.h"

namespace {

struct PanelCase {
    const char* name;
    float windowWidth;
    float windowHeight;
    float panelWidth;
};

// The side panel is kDefaultSidePanelWidth wide by default at the window's full height; the
// smallest window an author may want, the smallest the lab allows today
// and a full-HD screen, then a narrower and a wider panel.
const PanelCase kPanels[] = {
    {"800x600", 800, 600, kDefaultSidePanelWidth},
    {"1020x630", 1020, 630, kDefaultSidePanelWidth},
    {"1920x1080", 1920, 1080, kDefaultSidePanelWidth},
    {"narrow panel", 800, 600, 300},
    {"wide panel", 1920, 1080, 640},
};

void PrintTo(const PanelCase& panel, std::ostream* out) { *out << panel.name; }

struct HelpLayout {
    bool found = false;
    float tableWidth = 0;
    float tableHeight = 0;
    float keysWidth = 0;
    float whatWidth = 0;
};

class LabHelpLayout : public ::testing::TestWithParam<PanelCase> {};

TEST_P(LabHelpLayout, DescriptionsWrapInAColumnOfTheirOwn) {
    const PanelCase& panel = GetParam();
    HeadlessImGui imgui(panel.windowWidth, panel.windowHeight);
    const ImVec2 pos(panel.windowWidth - panel.panelWidth, 0);
    const ImVec2 size(panel.panelWidth, panel.windowHeight);
    HelpLayout layout;
    const auto drawHelp = [&] {
        DrawLabHelp();
        const ImGuiTable* table = ImGui::TableFindByID(ImGui::GetID("keys"));
        if (table == nullptr || table->ColumnsCount != 2) return;
        layout.found = true;
        layout.tableWidth = table->OuterRect.GetWidth();
        layout.tableHeight = table->OuterRect.GetHeight();
        layout.keysWidth = table->Columns[0].WidthGiven;
        layout.whatWidth = table->Columns[1].WidthGiven;
    };
    // A few frames, as the window shows it: the table settles its widths.
    const ImDrawData* drawn = nullptr;
    for (int frame = 0; frame < 3; ++frame) drawn = imgui.Frame(pos, size, drawHelp);
    ASSERT_TRUE(layout.found) << "no two-column table \"keys\" in the help";

    // What the keys do gets at least half the table: never the sliver that
    // laid each description out a letter a line.
    EXPECT_GE(layout.whatWidth, layout.tableWidth * 0.5f)
        << "keys column " << layout.keysWidth << " px, description column " << layout.whatWidth << " px";

    // Wrapped, the rows average at most two lines.
    const float lineHeight = ImGui::GetFontSize();
    const float twoLineRow = 2 * lineHeight + 2 * ImGui::GetStyle().CellPadding.y;
    const float rows = static_cast<float>(std::size(kLabKeyHelp));
    EXPECT_LE(layout.tableHeight, rows * twoLineRow) << "the key table is " << layout.tableHeight / lineHeight
                                                    << " lines tall for " << rows << " keys";

    // Every glyph is drawn whole: none runs past its column or the panel,
    // where it would be clipped away.
    int glyphs = 0;
    for (const DrawnShape& shape : DrawnShapes(drawn)) {
        if (!shape.glyph) continue;
        ++glyphs;
        EXPECT_GE(shape.min.x, shape.clip.x - 0.5f) << "a glyph is cut off at the left of its column";
        EXPECT_LE(shape.max.x, shape.clip.z + 0.5f) << "a glyph is cut off at x " << shape.clip.z;
        EXPECT_GE(shape.min.x, pos.x);
        EXPECT_LE(shape.max.x, pos.x + size.x);
    }
    EXPECT_GT(glyphs, 0) << "the help drew no text";
}

INSTANTIATE_TEST_SUITE_P(SidePanelSizes, LabHelpLayout, ::testing::ValuesIn(kPanels),
                         [](const ::testing::TestParamInfo<PanelCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
