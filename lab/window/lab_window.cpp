#include "lab/window/lab_window.h"

#include <cstdio>

int RunLabWindow(const std::string& bossPath) {
    std::fprintf(stderr, "veldrake-lab: the window is not available yet (%s); use run, verify or check\n",
                 bossPath.c_str());
    return 2;
}
