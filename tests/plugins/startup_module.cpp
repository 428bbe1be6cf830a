// A start-up module for the entry point's tests: it does nothing but say when
// it is released, by adding a line to the file VELDRAKE_TEST_SHUTDOWN_LOG
// names, so a test can see where in the shutdown that happens.
#include <cstdio>
#include <cstdlib>

__attribute__((destructor)) static void NoteRelease() {
    const char* path = std::getenv("VELDRAKE_TEST_SHUTDOWN_LOG");
    if (path == nullptr) return;
    if (std::FILE* log = std::fopen(path, "ab")) {
        std::fputs("module released\n", log);
        std::fclose(log);
    }
}
