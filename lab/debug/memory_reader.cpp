#include "lab/debug/memory_reader.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace {

// The kernel's limit of iovecs a call.
constexpr std::size_t kMaxBatch = IOV_MAX;

}  // namespace

void ReadProcessMemory(int pid, std::span<MemoryRead> reads) {
    for (MemoryRead& read : reads) read.ok = read.size == 0;
    std::vector<iovec> local;
    std::vector<iovec> remote;
    std::size_t next = 0;
    while (next < reads.size()) {
        // The batch from `next`: empty reads need no call.
        local.clear();
        remote.clear();
        std::vector<std::size_t> batch;
        for (std::size_t i = next; i < reads.size() && batch.size() < kMaxBatch; ++i) {
            if (reads[i].size == 0) continue;
            local.push_back({reads[i].into, reads[i].size});
            remote.push_back({reinterpret_cast<void*>(static_cast<std::uintptr_t>(reads[i].address)),
                              reads[i].size});
            batch.push_back(i);
        }
        if (batch.empty()) return;
        const ssize_t got = process_vm_readv(pid, local.data(), local.size(), remote.data(),
                                             remote.size(), 0);
        if (got < 0 && errno != EFAULT) return;  // no such process, not allowed: all fail
        // The transfer stops at the first read that fails; the reads wholly
        // within what came back are good, the one it stopped in is bad, and
        // the call goes on from the one after.
        std::size_t done = got < 0 ? 0 : static_cast<std::size_t>(got);
        std::size_t position = 0;
        while (position < batch.size() && done >= reads[batch[position]].size) {
            done -= reads[batch[position]].size;
            reads[batch[position]].ok = true;
            ++position;
        }
        next = position < batch.size() ? batch[position] + 1 : batch.back() + 1;
    }
}

MemoryReader ProcessMemoryReader(int pid) {
    return [pid](std::span<MemoryRead> reads) { ReadProcessMemory(pid, reads); };
}

MemoryReader InProcessMemoryReader() { return ProcessMemoryReader(getpid()); }
