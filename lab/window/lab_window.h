// veldrake-lab's window: the bench's frame beside the lab's panels.
#pragma once

#include <string>

// Opens the window on the boss and runs until it is closed. Returns the
// process exit status, as the headless commands do (README): 0 after a
// close, 1 when the window cannot open, 2 when no plug-in host starts, 3 when
// the boss cannot be used, 4 when it failed while being loaded, 128 + N
// after signal N (the session autosaved first). One line on stderr says why.
// An export that runs longer than hangSeconds is reported as a hang.
int RunLabWindow(const std::string& bossPath, double hangSeconds);
