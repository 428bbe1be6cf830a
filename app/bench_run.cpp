#include "app/bench_run.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_loop.h"
#include "app/settings.h"
#include "app/version_request.h"
#include "draw/frame_step.h"
#include "kit/kit.h"
#include "sim/null_shots.h"
#include "sim/simulation.h"

namespace {

void* LoadStartupModule(const std::string& path, bool quiet) {
    // The loader hands back the program itself for an empty path, which
    // would let a bench with no module named start; that is a failed load.
    if (path.empty()) {
        std::fprintf(stderr,
                     "veldrake: no start-up module given (usage: veldrake PATH-TO-LIBRARY)\n");
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW);
    if (!module && !quiet) {
        const char* reason = dlerror();
        std::fprintf(stderr, "veldrake: cannot load the start-up module \"%s\": %s\n", path.c_str(),
                     reason ? reason : "unknown reason");
    }
    return module;
}

// The directory current at start, however long; "." when it cannot be told,
// which still names the same folder for the settings file.
std::string CurrentDirectory() {
    std::string dir(256, '\0');
    for (;;) {
        if (getcwd(dir.data(), dir.size())) return std::string(dir.c_str());
        if (errno != ERANGE) return ".";
        dir.resize(dir.size() * 2);
    }
}

std::string PluginFileName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DLL_Create), &info) && info.dli_fname) return info.dli_fname;
    return "libQuorvane.so";
}

// Named once before the frames run, so the report allocates nothing then.
std::string g_pluginFile;
void ReportNullShots(int shotCount) {
    std::fprintf(stderr,
                 "veldrake: the boss plug-in %s set shotCount %d with a null shots array; its shots "
                 "are treated as none\n",
                 g_pluginFile.c_str(), shotCount);
}

// The boss's six operations were bound from the library the bench was linked
// against when the program loaded; the start-up module is only held. When the
// two differ, an author who named their own library would otherwise watch the
// sample boss without knowing why.
void NoteWhereTheBossComesFrom(void* module, const std::string& modulePath) {
    link_map* moduleMap = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) != 0) return;
    Dl_info info{};
    link_map* bossMap = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&DLL_Create), &info, reinterpret_cast<void**>(&bossMap),
                RTLD_DL_LINKMAP) == 0 || bossMap == nullptr) {
        return;
    }
    if (bossMap == moduleMap) return;
    std::fprintf(stderr,
                 "veldrake: note: the boss comes from %s, the library the bench was built with; "
                 "the start-up module \"%s\" is only loaded and held\n",
                 PluginFileName().c_str(), modulePath.c_str());
}

}  // namespace

std::string StartupModulePath(int argc, const char* const* argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) path += ' ';
        path += argv[i];
    }
    return path;
}

int RunBench(int argc, const char* const* argv) {
    const std::string modulePath = StartupModulePath(argc, argv);
    // The module is loaded first, so a library that the loader finds under
    // the name "--version" is still run as the module it is.
    const bool versionAsked = AsksForVersion(modulePath);
    void* module = LoadStartupModule(modulePath, versionAsked);
    if (!module && versionAsked) {
        PrintVersion();
        return kExitOk;
    }
    if (!module) return kExitStartFailed;

    Settings* settings = CreateSettings();
    const std::string settingsPath = SettingsPathFor(CurrentDirectory().c_str());
    ReadSettings(settings, settingsPath.c_str(), kSettingsSection);

    KitSelectWindowMode(settings->windowMode);
    if (KitStart() == -1) {
        std::fprintf(stderr, "veldrake: cannot start: %s\n", KitStartError());
        return kExitStartFailed;  // the settings file stays as it was
    }
    KitSelectBackBuffer();
    // After the start, so a failed start still prints its one line only.
    NoteWhereTheBossComesFrom(module, modulePath);

    Simulation* simulation = CreateSimulation();
    if (!SimulationBoss(simulation)) {
        KitEnd();
        std::fprintf(stderr, "veldrake: the boss plug-in %s made no boss (DLL_Create returned null)\n",
                     PluginFileName().c_str());
        DestroySimulation(simulation);
        DestroySettings(settings);
        dlclose(module);
        return kExitNoBoss;
    }
    InitSimulation(simulation);
    g_pluginFile = PluginFileName();
    SetNullShotsReporter(ReportNullShots);

    RunMainLoop(simulation, settings);

    KitEnd();
    WriteSettings(settings, settingsPath.c_str(), kSettingsSection);
    DestroySettings(settings);
    DestroySimulation(simulation);  // hands the boss back after the kit has ended
    dlclose(module);
    return kExitOk;
}
