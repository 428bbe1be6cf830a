#include "kit/command_line.h"

namespace {

bool IsBlank(char16_t c) { return c >= 1 && c <= 32; }

}  // namespace

std::u16string KitTextAfterProgramName(std::u16string_view commandLine) {
    std::size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == u'"') {
        const std::size_t close = commandLine.find(u'"', 1);
        at = close == std::u16string_view::npos ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && commandLine[at] != 0 && !IsBlank(commandLine[at])) ++at;
    }
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    return std::u16string(commandLine.substr(at));
}
