#include "panel_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

#include "lab/window/lab_panels.h"

namespace {

struct GlyphInfo {
    unsigned codepoint;
    float x0;       // the quad's left and top from the pen
    float y0;
    float width;    // the quad, whole
    float height;
    float advance;
};

// The font atlas's glyphs by where each one's top-left texel lies.
std::map<std::pair<float, float>, GlyphInfo> GlyphsByTexel() {
    std::map<std::pair<float, float>, GlyphInfo> glyphs;
    ImFont* font = ImGui::GetFont();
    for (const ImFontGlyph& glyph : font->Glyphs) {
        if (glyph.Visible == 0) continue;
        glyphs[{glyph.U0, glyph.V0}] =
            GlyphInfo{glyph.Codepoint, glyph.X0, glyph.Y0, glyph.X1 - glyph.X0, glyph.Y1 - glyph.Y0, glyph.AdvanceX};
    }
    return glyphs;
}

struct Glyph {
    GlyphInfo info;
    ImVec2 min;
    ImVec2 max;
    ImVec4 clip;
    float line() const { return min.y - info.y0; }  // the top of the line it is on
};

// The key a US keyboard types `c` with (SDL's own table needs its video).
SDL_Scancode ScancodeOf(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
    if (c >= '1' && c <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
    switch (c) {
        case '0': return SDL_SCANCODE_0;
        case ' ': return SDL_SCANCODE_SPACE;
        case '.': case '>': return SDL_SCANCODE_PERIOD;
        case ',': case '<': return SDL_SCANCODE_COMMA;
        case '-': case '_': return SDL_SCANCODE_MINUS;
        case '=': case '+': return SDL_SCANCODE_EQUALS;
        case '[': return SDL_SCANCODE_LEFTBRACKET;
        case ']': return SDL_SCANCODE_RIGHTBRACKET;
        case '(': return SDL_SCANCODE_9;
        case ')': return SDL_SCANCODE_0;
        case '*': return SDL_SCANCODE_8;
        case ':': return SDL_SCANCODE_SEMICOLON;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode key, Uint16 mods) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mods;
    return event;
}

}  // namespace

PanelDriver::PanelDriver(int windowWidth, int windowHeight)
    : imgui_(static_cast<float>(windowWidth), static_cast<float>(windowHeight)),
      width_(windowWidth),
      height_(windowHeight),
      state_(new LabWindowState{}) {
    ImGuiIO& io = ImGui::GetIO();
    // As the SDL back-end maps them: the keys by their scancodes.
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
    // Tab is the lab's fast-forward, as in the window.
    io.KeyMap[ImGuiKey_Tab] = -1;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

PanelDriver::~PanelDriver() {
    if (state_->lab.session != nullptr) {
        std::string autosaved;
        std::string error;
        state_->lab.unsaved = false;
        CloseLab(&state_->lab, &autosaved, &error);
    }
    delete state_;
}

bool PanelDriver::Open(const std::string& bossPath, std::string* error) {
    LabOptions options;
    if (!OpenLab(&state_->lab, bossPath, options, error)) {
        state_->lab.session = nullptr;
        return false;
    }
    InitLabWindowState(state_, bossPath);
    state_->settingsPath.clear();  // nothing kept between tests
    Frame();
    return true;
}

void PanelDriver::Frame() {
    FeedLabInput(state_, &input_, nullptr);
    ImGui::NewFrame();
    DrawLabPanels(state_, width_, height_);
    ImGui::Render();
    drawn_ = ImGui::GetDrawData();
    ReadText();
    // What the window does between passes once the session is idle.
    if (!LabBusy(&state_->lab)) TakeLabPanelRequests(state_);
}

void PanelDriver::Settle() {
    for (int frame = 0; frame < 1000 && !input_.waiting.empty(); ++frame) Frame();
    Frame();
}

void PanelDriver::ReadText() {
    static const std::map<std::pair<float, float>, GlyphInfo> kGlyphs = GlyphsByTexel();
    lines_.clear();
    cut_.clear();
    // The frames of fields, sliders and combos: text in them scrolls (a long
    // path in a field), it is not cut.
    std::vector<ImVec4> fields;
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    const ImU32 fieldColours[] = {ImGui::GetColorU32(ImGuiCol_FrameBg), ImGui::GetColorU32(ImGuiCol_FrameBgHovered),
                                  ImGui::GetColorU32(ImGuiCol_FrameBgActive)};
    for (int l = 0; l < drawn_->CmdListsCount; ++l) {
        const ImDrawList* list = drawn_->CmdLists[l];
        for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v) {
            const ImDrawVert& a = list->VtxBuffer[v];
            if (a.uv.x != white.x || a.uv.y != white.y) continue;
            if (std::find(std::begin(fieldColours), std::end(fieldColours), a.col) == std::end(fieldColours)) continue;
            const ImDrawVert& c = list->VtxBuffer[v + 2];
            fields.push_back(ImVec4(std::min(a.pos.x, c.pos.x), std::min(a.pos.y, c.pos.y), std::max(a.pos.x, c.pos.x),
                                    std::max(a.pos.y, c.pos.y)));
        }
    }
    std::vector<std::pair<ImVec2, ImVec4>> cutAt;
    const auto inField = [&](const ImVec2& min, const ImVec2& max) {
        const ImVec2 middle((min.x + max.x) / 2, (min.y + max.y) / 2);
        for (const ImVec4& f : fields) {
            if (middle.x >= f.x && middle.x <= f.z && middle.y >= f.y && middle.y <= f.w) return true;
        }
        return false;
    };
    for (int l = 0; l < drawn_->CmdListsCount; ++l) {
        const ImDrawList* list = drawn_->CmdLists[l];
        std::vector<Glyph> glyphs;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            // Text is quads of two triangles: (a, a+1, a+2) (a, a+2, a+3).
            for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
                const unsigned a = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
                const ImDrawVert& first = list->VtxBuffer[static_cast<int>(a)];
                const ImDrawVert& opposite = list->VtxBuffer[static_cast<int>(a + 2)];
                if (first.uv.x == white.x && first.uv.y == white.y) continue;
                const ImVec2 min(std::min(first.pos.x, opposite.pos.x), std::min(first.pos.y, opposite.pos.y));
                const ImVec2 max(std::max(first.pos.x, opposite.pos.x), std::max(first.pos.y, opposite.pos.y));
                const auto found = kGlyphs.find({first.uv.x, first.uv.y});
                // Cut by the draw command's clip, or by the text's own clip
                // (its quad shortened, its texels moved): outside a field, cut.
                const bool cutByClip = min.x < cmd.ClipRect.x - 0.5f || max.x > cmd.ClipRect.z + 0.5f;
                const bool shortened = found == kGlyphs.end() ||
                                       std::fabs((max.x - min.x) - found->second.width) > 0.01f;
                if ((cutByClip || shortened) && !inField(min, max) && max.y > cmd.ClipRect.y && min.y < cmd.ClipRect.w) {
                    cutAt.push_back({min, cmd.ClipRect});
                }
                if (found == kGlyphs.end()) continue;
                glyphs.push_back(Glyph{found->second, first.pos, opposite.pos, cmd.ClipRect});
            }
        }
        // Lines by their top, glyphs along them by their pen.
        std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& p, const Glyph& q) {
            if (std::fabs(p.line() - q.line()) > 0.5f) return p.line() < q.line();
            return p.min.x - p.info.x0 < q.min.x - q.info.x0;
        });
        const float space = ImGui::GetFont()->FindGlyph(' ')->AdvanceX;
        DrawnText line;
        float pen = 0;
        float lineTop = 0;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const Glyph& glyph = glyphs[g];
            const float at = glyph.min.x - glyph.info.x0;
            const bool sameLine = !line.text.empty() && std::fabs(glyph.line() - lineTop) <= 0.5f;
            if (sameLine && at - pen > 4 * space) {
                // Far along the line: another item (a table's next column).
                lines_.push_back(line);
                line = DrawnText{};
            } else if (!sameLine && !line.text.empty()) {
                lines_.push_back(line);
                line = DrawnText{};
            }
            if (line.text.empty()) {
                lineTop = glyph.line();
                line.min = glyph.min;
                line.max = glyph.max;
                line.clip = glyph.clip;
            } else {
                for (float gap = at - pen; gap >= space * 0.5f; gap -= space) {
                    line.text.push_back(' ');
                    line.x.push_back(pen);
                    pen += space;
                }
            }
            line.text.push_back(static_cast<char>(glyph.info.codepoint < 128 ? glyph.info.codepoint : '?'));
            line.x.push_back(at);
            line.min = ImVec2(std::min(line.min.x, glyph.min.x), std::min(line.min.y, glyph.min.y));
            line.max = ImVec2(std::max(line.max.x, glyph.max.x), std::max(line.max.y, glyph.max.y));
            pen = at + glyph.info.advance;
        }
        if (!line.text.empty()) lines_.push_back(line);
    }
    for (const auto& [at, clip] : cutAt) {
        char where[96];
        std::snprintf(where, sizeof where, "a glyph at (%.0f, %.0f) cut at x %.0f..%.0f, in: ", at.x, at.y, clip.x, clip.z);
        cut_.push_back(where + LineAt(at.x, at.y));
    }
}

std::string PanelDriver::Text() const {
    std::string text;
    for (const DrawnText& line : lines_) text += line.text + "\n";
    return text;
}

bool PanelDriver::Shows(const std::string& text) const {
    // Wrapped text goes on at the next line, broken at a space or (a long
    // word) within it: the lines are read as one, spaces aside.
    const auto squeezed = [](const std::string& from) {
        std::string out;
        for (const char c : from) {
            if (c != ' ') out.push_back(c);
        }
        return out;
    };
    std::string joined;
    for (const DrawnText& line : lines_) joined += squeezed(line.text);
    return joined.find(squeezed(text)) != std::string::npos;
}

std::string PanelDriver::LineAt(float x, float y) const {
    for (const DrawnText& line : lines_) {
        if (y >= line.min.y - 2 && y <= line.max.y + 2 && x >= line.min.x - 8 && x <= line.max.x + 8) return line.text;
    }
    return "";
}

bool PanelDriver::Click(const std::string& text, int nth) {
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (const DrawnText& line : lines_) {
        for (std::size_t at = line.text.find(text); at != std::string::npos; at = line.text.find(text, at + 1)) {
            // The label itself, not the same letters inside a longer word.
            const std::size_t end = at + text.size();
            if ((at > 0 && word(line.text[at - 1]) && word(text.front())) ||
                (end < line.text.size() && word(line.text[end]) && word(text.back()))) {
                continue;
            }
            if (nth-- > 0) continue;
            const float left = line.x[at];
            const float right = at + text.size() < line.x.size() ? line.x[at + text.size()] : line.max.x;
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2((left + right) / 2, (line.min.y + line.max.y) / 2);
            Frame();  // hovered
            io.MouseDown[0] = true;
            Frame();
            io.MouseDown[0] = false;
            Frame();
            return true;
        }
    }
    return false;
}

void PanelDriver::ClickAway() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(10, 10);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
}

void PanelDriver::Key(SDL_Scancode scancode, SDL_Keycode key, Uint16 mods) {
    QueueLabEvent(&input_, KeyEvent(SDL_KEYDOWN, scancode, key, mods));
    QueueLabEvent(&input_, KeyEvent(SDL_KEYUP, scancode, key, mods));
}

void PanelDriver::Type(const std::string& text) {
    for (const char c : text) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const SDL_Keycode key = static_cast<SDL_Keycode>(lower);
        const SDL_Scancode scancode = ScancodeOf(lower);
        const Uint16 mods = std::isupper(static_cast<unsigned char>(c)) ? KMOD_LSHIFT : KMOD_NONE;
        QueueLabEvent(&input_, KeyEvent(SDL_KEYDOWN, scancode, key, mods));
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        typed.text.text[0] = c;
        QueueLabEvent(&input_, typed);
        QueueLabEvent(&input_, KeyEvent(SDL_KEYUP, scancode, key, mods));
    }
}
