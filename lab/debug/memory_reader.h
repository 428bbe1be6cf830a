// Reading another process's memory (or this one's) without ever faulting:
// a bad address makes that one read fail, nothing else.
#ifndef VELDRAKE_LAB_DEBUG_MEMORY_READER_H
#define VELDRAKE_LAB_DEBUG_MEMORY_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

struct MemoryRead {
    std::uint64_t address = 0;
    std::size_t size = 0;
    unsigned char* into = nullptr;  // size bytes of the caller's
    bool ok = false;                // set by the reader: all size bytes were read
};

// Fills every read it can and sets each one's `ok`; must not fault on any
// address. The Watch reads through whatever the lab supplies.
using MemoryReader = std::function<void(std::span<MemoryRead> reads)>;

// Reads process `pid` with process_vm_readv: one system call for a whole
// batch; when the batch stops at a bad address, the reads after it are
// retried, so exactly the bad ones fail.
MemoryReader ProcessMemoryReader(int pid);

// Reads this process's own memory the same way (process_vm_readv on itself),
// so a dangling pointer of a plug-in loaded here fails the read instead of
// faulting. For tests and an in-process engine.
MemoryReader InProcessMemoryReader();

// The batch itself, for callers that hold no std::function.
void ReadProcessMemory(int pid, std::span<MemoryRead> reads);

#endif
