// The colours the lab's panels say things in.
#pragma once

#include <imgui.h>

inline const ImVec4 kChangedColour{1.0f, 0.85f, 0.2f, 1.0f};  // a value the last step changed
inline const ImVec4 kErrorColour{1.0f, 0.35f, 0.35f, 1.0f};
inline const ImVec4 kQuietColour{0.6f, 0.6f, 0.6f, 1.0f};     // a remark beside the figures
