#include "app/bench_run.h"

#include <cstdio>
#include <string>

#include "app/boss_library.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "app/version_request.h"
#include "draw/frame_step.h"
#include "kit/kit.h"
#include "kit/os.h"
#include "sim/null_shots.h"
#include "sim/simulation.h"

namespace {

void* LoadStartupModule(const std::string& path, bool quiet) {
    // The loader hands back the program itself for an empty path, which
    // would let a bench with no module named start; that is a failed load.
    if (path.empty()) {
        KitReportFailure("veldrake: no start-up module given (usage: veldrake PATH-TO-LIBRARY)");
        return nullptr;
    }
    std::string why;
    void* module = KitLoadLibrary(path, &why);
    if (!module && !quiet) {
        KitReportFailure("veldrake: cannot load the start-up module \"" + path + "\": " + why);
    }
    return module;
}

// Named once before the frames run, so the report allocates nothing then.
std::string g_pluginFile;
void ReportNullShots(int shotCount) {
    std::fprintf(stderr,
                 "veldrake: the boss plug-in %s set shotCount %d with a null shots array; its shots "
                 "are treated as none\n",
                 g_pluginFile.c_str(), shotCount);
}

// The boss's six operations come from the boss library beside the bench;
// the start-up module is only held. When the two differ, an author who named
// their own library would otherwise watch the sample boss without knowing why.
void NoteWhereTheBossComesFrom(void* module, const std::string& modulePath) {
    if (KitLibraryHolds(module, BossLibraryAddress()) != 0) return;
    std::fprintf(stderr,
                 "veldrake: note: the boss comes from %s, the library the bench was built with; "
                 "the start-up module \"%s\" is only loaded and held\n",
                 BossLibraryFile().c_str(), modulePath.c_str());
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

int RunBench(const std::string& modulePath) {
    // Where the system's loader binds the boss, a missing one has stopped
    // the program before this; where the bench binds it, it stops here first.
    std::string why;
    if (!BindBoss(&why)) {
        KitReportFailure("veldrake: " + why);
        return kExitStartFailed;
    }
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
    const std::string settingsPath = SettingsPathFor(KitCurrentDirectory().c_str());
    ReadSettings(settings, settingsPath.c_str(), kSettingsSection);

    KitSelectWindowMode(settings->windowMode);
    if (KitStart() == -1) {
        KitReportFailure(std::string("veldrake: cannot start: ") + KitStartError());
        return kExitStartFailed;  // the settings file stays as it was
    }
    KitSelectBackBuffer();
    // After the start, so a failed start still prints its one line only.
    NoteWhereTheBossComesFrom(module, modulePath);

    Simulation* simulation = CreateSimulation();
    if (!SimulationBoss(simulation)) {
        KitEnd();
        KitReportFailure("veldrake: the boss plug-in " + BossLibraryFile() +
                         " made no boss (DLL_Create returned null)");
        DestroySimulation(simulation);
        DestroySettings(settings);
        KitReleaseLibrary(module);
        return kExitNoBoss;
    }
    InitSimulation(simulation);
    g_pluginFile = BossLibraryFile();
    SetNullShotsReporter(ReportNullShots);

    RunMainLoop(simulation, settings);

    KitEnd();
    WriteSettings(settings, settingsPath.c_str(), kSettingsSection);
    DestroySettings(settings);
    DestroySimulation(simulation);  // hands the boss back after the kit has ended
    KitReleaseLibrary(module);
    return kExitOk;
}

int RunBench(int argc, const char* const* argv) { return RunBench(StartupModulePath(argc, argv)); }
