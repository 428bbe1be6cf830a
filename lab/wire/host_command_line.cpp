#include "lab/wire/host_command_line.h"

#include <cstdlib>
#include <cstring>

namespace {

bool ParseInt(const char* text, int* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

std::vector<std::string> PluginHostCommandLine(const std::string& program,
                                               const PluginHostArguments& a) {
    return {program,
            kPluginHostRole,
            std::to_string(a.channel),
            std::to_string(a.boss),
            std::to_string(a.scene),
            std::to_string(a.control),
            std::to_string(a.labPid),
            a.wallClock ? "wall" : "test",
            a.bossPath};
}

bool ParsePluginHostCommandLine(int argc, char** argv, PluginHostArguments* out) {
    if (argc != 9 || std::strcmp(argv[1], kPluginHostRole) != 0) return false;
    if (!ParseInt(argv[2], &out->channel) || !ParseInt(argv[3], &out->boss) ||
        !ParseInt(argv[4], &out->scene) || !ParseInt(argv[5], &out->control) ||
        !ParseInt(argv[6], &out->labPid)) {
        return false;
    }
    out->wallClock = std::strcmp(argv[7], "wall") == 0;
    out->bossPath = argv[8];
    return true;
}
