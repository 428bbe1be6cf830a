// The lab's interactive window: a session of the boss shown and driven live.
#pragma once

#include <string>

// Runs the window on the boss library until it is closed; returns the
// process exit status.
int RunLabWindow(const std::string& bossPath);
