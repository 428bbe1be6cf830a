// A plug-in that calls exit() ends its host; the lab wants to know where it
// was called from and with what status. The boss library's references to
// the C library's exit functions (exit, _exit, _Exit, quick_exit) are
// pointed at the host's own, which notes the status and hands over to the
// fault handler, so the lab reads the stack as it does for a crash.
#pragma once

#include <string>

struct BossLibrary;

// Points the library's imports of the exit functions at `replacement`.
// Returns how many references it changed; *error says what could not be
// changed (the plug-in then ends as before, without its stack).
int RedirectBossExit(const BossLibrary* library, void (*replacement)(int status), std::string* error);
