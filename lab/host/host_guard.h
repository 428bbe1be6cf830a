// The plug-in host's last words. Any fatal signal (a fault in the plug-in, or
// abort after an uncaught exception) and the lab's "show me your stack"
// signal for a hung export end in one handler: it notes the signal, the
// interrupted registers and the stack in the control block, tells the lab,
// and then waits, alive, for the lab to read what it needs and end it.
#pragma once

struct HostControl;

// Installs the handlers (on a stack of their own, so a stack overflow is
// caught too) and the terminate handler. `control` and `channel` may change
// later (a fork has its own): see SetHostGuardTarget.
void InstallHostGuard(HostControl* control, int channel);
void SetHostGuardTarget(HostControl* control, int channel);

// What the plug-in's calls of exit() and its kin land in (exit_hook.h): the
// status is noted and the handler told, as for a fault; it never returns.
[[noreturn]] void OnPluginExit(int status);
