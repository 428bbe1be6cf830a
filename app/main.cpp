#include <string>

#include "app/bench_run.h"
#include "kit/os.h"

int main(int argc, char** argv) {
    KitUseParentConsole();
    // Windows hands a program its command line as one text, taken as it is;
    // elsewhere the arguments come as a list.
    std::string modulePath;
    if (!KitCommandLineText(&modulePath)) modulePath = StartupModulePath(argc, argv);
    return RunBench(modulePath);
}
