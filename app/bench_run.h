// The bench from start-up to shutdown.
#pragma once

#include <string>

constexpr int kExitOk = 0;
constexpr int kExitStartFailed = -1;   // the process status is then 255
constexpr int kExitNoBoss = 1;

// The start-up module's path: the arguments after the program's name joined
// by single spaces, taken verbatim (quotes included).
std::string StartupModulePath(int argc, const char* const* argv);

// Binds the boss, loads the start-up module at `modulePath`, reads the
// settings, starts the kit, runs the loop until the window is closed and
// shuts down in order. Returns the process exit status; a failure reports
// one line (kit/os.h, KitReportFailure).
int RunBench(const std::string& modulePath);

// The same with the module's path made from the arguments.
int RunBench(int argc, const char* const* argv);
