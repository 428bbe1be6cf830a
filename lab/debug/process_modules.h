// libdwfl's view of a live process's modules, with the boss read from the
// lab's own descriptor (its mapping in the host names a memfd the lab cannot
// open by path). Shared by the unwinder and the address symbolizer.
#ifndef VELDRAKE_LAB_DEBUG_PROCESS_MODULES_H
#define VELDRAKE_LAB_DEBUG_PROCESS_MODULES_H

#include <elfutils/libdwfl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lab/debug/backtrace.h"

struct DwflCloser {
    void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};
using DwflHandle = std::unique_ptr<Dwfl, DwflCloser>;

// Reports every file mapping of /proc/<pid>/maps as a module; the one whose
// mapping name is boss.mappingName is read from boss.fd. `boss` must outlive
// the handle. Null with *error set when the maps cannot be read.
DwflHandle OpenProcessModules(int pid, const BossImage& boss, std::string* error);

// Appends the frames of one pc: the function containing it, and before it
// the calls inlined into that function at this pc, innermost first.
// isActivation: pc is where the thread was interrupted (looked up as is);
// otherwise it is a return address, looked up at pc - 1 so a call that is
// the last instruction of its function is not taken for the next function.
void AppendCodeFrames(Dwfl* dwfl, const BossImage& boss, std::uint64_t pc, bool isActivation,
                      std::vector<CodeFrame>* frames);

#endif
