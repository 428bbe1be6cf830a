// A second, deliberately plain reading of the settings file, for the fuzz
// targets to hold the real reader against. It follows the format the reader
// documents, with one rule the reader must also keep: a CR that no LF follows
// ends a line, just as LF and CRLF do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The file's lines without their endings.
std::vector<std::string> RefLines(std::string_view text);

// The section name if the line is a header, else nothing.
std::optional<std::string> RefHeaderName(std::string_view line);

// The trimmed value text of `key` in `section`: the first section of that
// name, the first key of that name in it. Nothing when either is missing.
std::optional<std::string> RefFindValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// Blanks, a sign, then decimal digits, held to the int range; 0 without digits.
int RefParseInt(std::string_view value);

// What ProfileReadInt must return for this file.
int RefReadInt(std::string_view text, std::string_view section, std::string_view key, int fallback);

bool RefSameName(std::string_view a, std::string_view b);

}  // namespace fuzz
