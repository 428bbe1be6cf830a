// veldrake-lab: the boss author's workbench beside the bench.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "lab/window/lab_window.h"

int main(int argc, char** argv) {
    CLI::App app{"veldrake-lab: develop, record and verify a Veldrake boss plug-in"};
    app.set_version_flag("--version", std::string("veldrake-lab ") + VELDRAKE_VERSION);
    std::string bossPath;
    app.add_option("boss", bossPath, "boss library (.so) to open in the lab's window");
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (bossPath.empty()) {
        std::fprintf(stderr, "veldrake-lab: name a boss library, or a sub-command (see --help)\n");
        return 2;
    }
    return RunLabWindow(bossPath);
}
