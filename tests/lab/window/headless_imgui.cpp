#include "headless_imgui.h"

#include <algorithm>
#include <map>
#include <utility>

HeadlessImGui::HeadlessImGui(float displayWidth, float displayHeight) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(displayWidth, displayHeight);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The style lab_window.cpp gives its context; the sizes are ImGui's own.
    ImGui::StyleColorsDark();
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;
    ImGui::GetStyle().AntiAliasedFill = false;
}

HeadlessImGui::~HeadlessImGui() { ImGui::DestroyContext(); }

const ImDrawData* HeadlessImGui::Frame(ImVec2 panelPos, ImVec2 panelSize, const std::function<void()>& contents) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(panelPos);
    ImGui::SetNextWindowSize(panelSize);
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar);
    contents();
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData();
}

std::vector<DrawnShape> DrawnShapes(const ImDrawData* data) {
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    std::vector<DrawnShape> shapes;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            // A quad is (a, a+1, a+2) (a, a+2, a+3), a fan (a, b, b+1)...:
            // their triangles share the lowest vertex.
            std::map<unsigned, DrawnShape> byFirst;
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                unsigned v[3];
                for (int k = 0; k < 3; ++k) v[k] = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i) + k];
                const unsigned first = std::min({v[0], v[1], v[2]});
                auto [it, fresh] = byFirst.try_emplace(first);
                DrawnShape& shape = it->second;
                if (fresh) {
                    const ImDrawVert& vert = list->VtxBuffer[static_cast<int>(v[0])];
                    shape = DrawnShape{vert.pos, vert.pos, cmd.ClipRect, vert.col, false};
                }
                for (const unsigned index : v) {
                    const ImDrawVert& vert = list->VtxBuffer[static_cast<int>(index)];
                    shape.min = ImVec2(std::min(shape.min.x, vert.pos.x), std::min(shape.min.y, vert.pos.y));
                    shape.max = ImVec2(std::max(shape.max.x, vert.pos.x), std::max(shape.max.y, vert.pos.y));
                    if (vert.uv.x != white.x || vert.uv.y != white.y) shape.glyph = true;
                }
            }
            for (auto& entry : byFirst) shapes.push_back(entry.second);
        }
    }
    return shapes;
}

bool Inside(const DrawnShape& shape, ImVec2 min, ImVec2 max) {
    constexpr float kSlack = 0.5f;
    return shape.min.x >= min.x - kSlack && shape.min.y >= min.y - kSlack && shape.max.x <= max.x + kSlack &&
           shape.max.y <= max.y + kSlack;
}

bool Overlap(const DrawnShape& a, const DrawnShape& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
