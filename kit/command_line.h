// The start-up module's text in a command line handed over whole, as Windows
// hands it: kept apart from the system so it is tested everywhere.
#pragma once

#include <string>
#include <string_view>

// What follows the program's name: the name is either quoted (up to the
// next '"', or the end when there is none) or runs to the first character
// of code 1 to 32; those characters after it are skipped; the rest is
// taken verbatim, quotes and inner or trailing blanks included.
std::u16string KitTextAfterProgramName(std::u16string_view commandLine);
