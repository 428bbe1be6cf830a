// Dear ImGui with no renderer and no display, for tests that lay out the
// lab's panels and look at what they would put on screen: the draw lists'
// shapes, glyph by glyph.
#pragma once

#include <imgui.h>

#include <functional>
#include <vector>

// A context as the lab's window makes it (the default font, the dark style,
// no anti-aliasing), with a display of the given size; ended with the object.
class HeadlessImGui {
public:
    HeadlessImGui(float displayWidth, float displayHeight);
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // One whole frame: `contents` is drawn inside a fixed, untitled window
    // placed as the lab places its side panel; returns what was rendered.
    const ImDrawData* Frame(ImVec2 panelPos, ImVec2 panelSize, const std::function<void()>& contents);
};

// One shape of the rendered lists: the triangles sharing their first
// vertex (a glyph, a filled rectangle, a line segment, a rounded frame).
struct DrawnShape {
    ImVec2 min;
    ImVec2 max;
    ImVec4 clip;    // the draw command's clip rectangle: x1, y1, x2, y2
    ImU32 colour;   // of its first vertex
    bool glyph;     // textured from the font atlas rather than solid
};

std::vector<DrawnShape> DrawnShapes(const ImDrawData* data);

// True when the shape lies within the rectangle, give or take half a pixel.
bool Inside(const DrawnShape& shape, ImVec2 min, ImVec2 max);
bool Overlap(const DrawnShape& a, const DrawnShape& b);
