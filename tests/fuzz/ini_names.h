// The section and key names the settings-file targets ask for: the bench's
// own in several spellings, and a few that sit at the format's edges.
#pragma once

#include <cstddef>

namespace fuzz {

struct IniName {
    const char* section;
    const char* key;
};

inline constexpr IniName kIniNames[] = {
    {"Veldrake", "FpsFlag"},  {"Veldrake", "WindowMode"}, {"VELDRAKE", "fpsflag"},
    {"veldrake", "windowMODE"}, {"Other", "Key"},         {"", "a"},
    {"a]b", "k]"},            {"Sec tion", "Key name"},   {"x", "=y"},
    {"x", ";k"},              {"x", "[k"},                {" x", "k"},
};
inline constexpr std::size_t kIniNameCount = sizeof kIniNames / sizeof kIniNames[0];

}  // namespace fuzz
