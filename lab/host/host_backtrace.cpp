#include "lab/host/host_backtrace.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "lab/host/boss_file_copy.h"
#include "lab/host/host_shared.h"

namespace {

struct Mapping {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t offset;
    std::string path;
};

std::vector<Mapping> ReadMaps(pid_t pid) {
    std::vector<Mapping> maps;
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        Mapping m{};
        char perms[8];
        unsigned long long start, end, offset;
        int consumed = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset,
                        &consumed) < 4) {
            continue;
        }
        m.start = start;
        m.end = end;
        m.offset = offset;
        m.path = consumed > 0 && consumed < static_cast<int>(line.size()) ? line.substr(static_cast<std::size_t>(consumed)) : "";
        maps.push_back(m);
    }
    return maps;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<HostStackFrame> ReadHostStack(pid_t pid, const HostControl& control, const BossFileCopy* boss) {
    std::vector<HostStackFrame> frames;
    const std::vector<Mapping> maps = ReadMaps(pid);
    const std::string bossName = boss != nullptr ? BaseName(boss->path) : "";
    // glibc's walk starts in the handler: skip to the interrupted pc.
    const std::uint64_t interrupted = static_cast<std::uint64_t>(control.registers[16]);  // REG_RIP
    int first = 0;
    for (int i = 0; i < control.pcCount; ++i) {
        if (control.pcs[i] == interrupted) {
            first = i;
            break;
        }
    }
    for (int i = first; i < control.pcCount && i < kHostMaxPcs; ++i) {
        HostStackFrame frame;
        frame.pc = control.pcs[i];
        for (const Mapping& m : maps) {
            if (frame.pc >= m.start && frame.pc < m.end) {
                frame.inBoss = m.path.find(kBossCopyName) != std::string::npos;
                frame.module = frame.inBoss ? bossName : BaseName(m.path);
                break;
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

std::string StackFrameLine(const HostStackFrame& frame) {
    char pc[24];
    std::snprintf(pc, sizeof pc, "0x%llx", static_cast<unsigned long long>(frame.pc));
    std::string text = frame.function.empty() ? std::string(pc) : frame.function;
    if (!frame.file.empty()) text += " at " + frame.file + ":" + std::to_string(frame.line);
    if (!frame.module.empty()) text += " (" + frame.module + ")";
    return text;
}
