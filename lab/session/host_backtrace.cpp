#include "lab/session/host_backtrace.h"

#include <string>

#include "lab/session/sealed_boss.h"
#include "lab/wire/shared_memory.h"

namespace {

// Frames of a backtrace; a plug-in in an endless recursion gives no more.
constexpr int kMaxFrames = 64;

}  // namespace

std::vector<CodeFrame> ReadHostStack(pid_t pid, const HostControl& control, const SealedBoss* boss) {
    BossImage image;
    if (boss != nullptr && boss->fd >= 0) {
        image.fd = boss->fd;
        image.mappingName = std::string("/memfd:") + kSealedBossName;
        const std::size_t slash = boss->path.rfind('/');
        image.displayName = slash == std::string::npos ? boss->path : boss->path.substr(slash + 1);
    }
    std::string error;
    if (control.registers.captured != 0) {
        std::vector<CodeFrame> frames = UnwindProcess(pid, control.registers, image, kMaxFrames, &error);
        if (error.empty() && !frames.empty()) return frames;
    }
    const std::vector<std::uint64_t> pcs(control.pcs, control.pcs + std::min(control.pcCount, kHostMaxPcs));
    return SymbolizeAddresses(pid, pcs, image, ThreadPc(control.registers), &error);
}
