// veldrake-lab's window: the bench's frame beside the lab's panels.
#pragma once

#include <string>

// Opens the window on the boss and runs until it is closed. Returns the
// process exit status: 0 after a normal close, 1 when the boss does not
// load or the window cannot open (one line on stderr says why).
// An export that runs longer than hangSeconds is reported as a hang.
int RunLabWindow(const std::string& bossPath, double hangSeconds);
