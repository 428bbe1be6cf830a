#include "lab/window/lab_help.h"

#include <imgui.h>

#include <algorithm>

#include "lab/workbench/lab_keys.h"

namespace {

// The keys' column is at most this share of the panel: a long key list
// ("Arrows / keypad 2 4 6 8, Z, X") wraps onto a second line rather than
// squeezing what the keys do.
constexpr float kKeysShare = 0.4f;

float WidestKeys() {
    float widest = 0.0f;
    for (const LabKeyHelp& key : kLabKeyHelp) widest = std::max(widest, ImGui::CalcTextSize(key.keys).x);
    return widest;
}

}  // namespace

void DrawLabHelp() {
    // Both columns get a width of their own. Left to size themselves from
    // their contents, a column of wrapped text measures as nearly nothing
    // and is laid out a character wide.
    const float available = ImGui::GetContentRegionAvail().x;
    const float keysWidth = std::min(WidestKeys(), available * kKeysShare);
    if (ImGui::BeginTable("keys", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthFixed, keysWidth);
        ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch);
        for (const LabKeyHelp& key : kLabKeyHelp) {
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", key.keys);
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", key.what);
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    ImGui::TextWrapped(
        "The boss file is watched: a new build is loaded once it has held still, and the fight "
        "is re-run to the same frame with the same input. Replaying recorded input (after a "
        "rewind or an opened recording), any game key takes over and drops the recorded future.");
}
