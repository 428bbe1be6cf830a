// The six operations linked into the program (the Linux bench, whose loader
// binds them from libQuorvane.so before main; the tests, which link a boss).
#include "app/boss_library.h"

#include "kit/os.h"
#include "plugin/boss_plugin.h"

bool BindBoss(std::string* /*why*/) { return true; }

const void* BossLibraryAddress() { return reinterpret_cast<const void*>(&DLL_Create); }

std::string BossLibraryFile() {
    const std::string file = KitLibraryFileHolding(BossLibraryAddress());
    return file.empty() ? "libQuorvane.so" : file;
}
