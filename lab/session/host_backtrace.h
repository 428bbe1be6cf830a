// The stack of a host that stopped in its fault handler, read from outside
// while it waits: function and file:line where the plug-in has debug
// information.
#pragma once

#include <sys/types.h>

#include <vector>

#include "lab/debug/backtrace.h"

struct HostControl;
struct SealedBoss;

// The interrupted code's frames, innermost first (the handler's own frames
// left out): unwound from the registers the handler saved, reading the
// host's memory; where that is not allowed, the addresses glibc's own walk
// found in the handler.
std::vector<CodeFrame> ReadHostStack(pid_t pid, const HostControl& control, const SealedBoss* boss);
