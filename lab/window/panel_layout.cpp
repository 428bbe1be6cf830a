#include "lab/window/panel_layout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

void BesideIfFits(float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
    const float edge = ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x - ImGui::GetScrollX();
    if (right <= edge) ImGui::SameLine();
}

namespace {

float ButtonWidth(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

}  // namespace

bool FlowButton(const char* label) {
    BesideIfFits(ButtonWidth(label));
    return ImGui::Button(label);
}

bool FlowSmallButton(const char* label) {
    BesideIfFits(ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x);
    return ImGui::SmallButton(label);
}

bool FlowCheckbox(const char* label, bool* value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    BesideIfFits(ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label, nullptr, true).x);
    return ImGui::Checkbox(label, value);
}

void WrappedColoured(const ImVec4& colour, const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

bool ProgressWithCancel(float done, const char* words, const char* cancelId) {
    ImGui::TextWrapped("%s", words);
    const float cancel = ButtonWidth(cancelId);
    const float width = ImGui::GetContentRegionAvail().x - cancel - ImGui::GetStyle().ItemSpacing.x;
    ImGui::ProgressBar(std::clamp(done, 0.0f, 1.0f), ImVec2(std::max(width, 40.0f), 0), "");
    ImGui::SameLine();
    return ImGui::Button(cancelId);
}

bool WrappedSelectable(const char* id, const char* text, bool selected, ImGuiSelectableFlags flags) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 size = ImGui::CalcTextSize(text, nullptr, false, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    const bool clicked = ImGui::Selectable("##row", selected, flags, ImVec2(0, size.y));
    ImGui::PopID();
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text),
                                        text, nullptr, width);
    return clicked;
}

bool WrappedCheckbox(const char* id, const char* label, bool* value) {
    ImGui::PushID(id);
    const bool changed = ImGui::Checkbox("##box", value);
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::TextWrapped("%s", label);
    return changed;
}
