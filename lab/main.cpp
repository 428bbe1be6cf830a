// veldrake-lab: the boss author's workbench beside the bench.
//
//   veldrake-lab BOSS.so                 the window
//   veldrake-lab run BOSS.so [...]       a headless fight and its figures
//   veldrake-lab verify REC [BOSS.so]    replay a recording, compare checkpoints
//   veldrake-lab check BOSS.so           the plug-in's checklist
//   veldrake-lab dodge BOSS.so [...]     a path with no hit, or the frame where none exists
//   veldrake-lab difficulty BOSS.so      how hard each phase is: look-ahead, clearance, room
//   veldrake-lab new DIR [--name NAME]   a boss project made from the template
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "lab/commands/commands.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/new_command.h"
#include "lab/host/boss_dispatch.h"
#include "lab/host/plugin_host.h"
#include "lab/window/lab_window.h"
#include "sim/null_shots.h"

#if VELDRAKE_LAB_COUNTS_ALLOCATIONS
#include "lab/commands/heap_counter.h"
#endif

int main(int argc, char** argv) {
#if VELDRAKE_LAB_COUNTS_ALLOCATIONS
    SetBossDispatchAllocationCounter(HeapAllocations);
#endif
    // The plug-in host: the lab started itself to run a plug-in.
    PluginHostArguments host;
    if (ParsePluginHostCommandLine(argc, argv, &host)) return RunPluginHost(host);
    // A null shot array with a count is the lab's own finding, told in the
    // summary of `run` and the checklist of `check`, not in the bench's
    // stderr line.
    SetNullShotsReporter([](int) {});
    CLI::App app{"veldrake-lab: develop, record and verify a Veldrake boss plug-in"};
    app.set_version_flag("--version", std::string("veldrake-lab ") + VELDRAKE_VERSION);
    std::string bossPath;
    app.add_option("boss", bossPath, "boss library (.so) to open in the lab's window");
    double windowHangSeconds = 2.0;
    app.add_option("--hang-seconds", windowHangSeconds,
                   "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));
    app.require_subcommand(0, 1);

    RunOptions run;
    CLI::App* runApp = app.add_subcommand("run", "run a fight headless, as fast as it goes");
    runApp->add_option("boss", run.bossPath, "boss library (.so)")->required();
    runApp->add_option("--frames", run.frames,
                       "frames to run (default: the input's length, or 3540 = one minute)")
        ->check(CLI::Range(1, 50'000'000));
    runApp->add_option("--input", run.inputPath,
                       "play the input of this recording (default: hold still and fire)");
    runApp->add_option("--record", run.recordPath, "write the fight as a recording");
    runApp->add_option("--checkpoint-every", run.checkpointInterval,
                       "frames between checkpoints in the recording")
        ->check(CLI::Range(1, 1'000'000));
    auto* pngEvery = runApp->add_option("--png-every", run.pngEvery, "save every K-th frame as PNG")
                         ->check(CLI::Range(1, 50'000'000));
    auto* outDir = runApp->add_option("--out", run.outDirectory, "folder for the PNG frames");
    pngEvery->needs(outDir);
    outDir->needs(pngEvery);
    bool noDraw = false;
    runApp->add_flag("--no-draw", noDraw, "simulation only: do not draw the frames");
    runApp->add_flag("--json", run.json, "print the summary as JSON");
    runApp->add_option("--watch", run.watch,
                       "the boss's own variables to report at the last frame: NAME[,NAME...] as the "
                       "Watch tab names them (state.phase, pool.shots[3].x, Sweep()::angle)");
    runApp->add_option("--watch-csv", run.watchCsvPath, "write the --watch values after every frame as CSV");
    auto* clip = runApp->add_option("--clip", run.clipPath,
                                    "encode frames --from..--to as a clip: OUT.mp4 (H.264), OUT.webm (VP9) or OUT.gif");
    runApp->add_option("--from", run.clipFrom, "the first frame of the clip (or, without one, of the heatmap; default 1)")
        ->check(CLI::Range(1, 50'000'000));
    runApp->add_option("--to", run.clipTo,
                       "the last frame of the clip (or, without one, of the heatmap); without --frames the run "
                       "stops there (default: the last frame run)")
        ->check(CLI::Range(1, 50'000'000));
    runApp->add_option("--scale", run.clipScale, "the clip's pixels scaled up by K, nearest neighbour (1 to 8)")
        ->check(CLI::Range(1, 8))
        ->needs(clip);
    runApp->add_option("--jobs", run.clipJobs,
                       "encode the clip on N threads (1 to 8; default: the processors there are, at most 8)")
        ->check(CLI::Range(1, 8))
        ->needs(clip);
    runApp->add_option("--heatmap", run.heatmapPath,
                       "write one picture of the run (without --clip, of frames --from..--to): where boss shots "
                       "went, the player's path, hits (PNG)");
    runApp->add_option("--hang-seconds", run.hangSeconds,
                       "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));

    VerifyOptions verify;
    CLI::App* verifyApp = app.add_subcommand("verify", "replay a recording and compare its checkpoints");
    verifyApp->add_option("recording", verify.recordingPath, "recording file")->required();
    verifyApp->add_option("boss", verify.bossPath,
                          "boss library (default: the recorded name, beside the recording)");
    verifyApp->add_flag("--json", verify.json, "print the result as JSON");
    verifyApp->add_flag("--all", verify.all, "list every differing checkpoint, not only the first");
    verifyApp->add_option("--hang-seconds", verify.hangSeconds,
                          "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));

    CheckOptions check;
    CLI::App* checkApp = app.add_subcommand("check", "check a boss plug-in before a fight");
    checkApp->add_option("boss", check.bossPath, "boss library (.so)")->required();
    checkApp->add_option("--frames", check.frames, "frames of each determinism run")
        ->check(CLI::Range(60, 1'000'000));
    checkApp->add_flag("--json", check.json, "print the checklist as JSON");
    checkApp->add_option("--hang-seconds", check.hangSeconds,
                         "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));
    checkApp->add_flag("--strict", check.strict,
                       "fail on imports that may replay differently on another machine (sin, the clock, rand)");

    DodgeOptions dodge;
    CLI::App* dodgeApp = app.add_subcommand(
        "dodge", "find a path through the next frames with no hit on the player, or the frame where none exists");
    dodgeApp->add_option("boss", dodge.bossPath, "boss library (.so)")->required();
    // Ten minutes at most: the sweep keeps every frame's shots of the fight.
    dodgeApp->add_option("--frames", dodge.frames, "frames that must pass without a hit (default 1770 = 30 s, at most 35400)")
        ->check(CLI::Range(1, 35'400));
    auto* fromOption = dodgeApp->add_option("--from", dodge.fromPath, "start at a frame of this recording's input");
    auto* atOption = dodgeApp->add_option("--at", dodge.at, "the frame of --from's recording to start at")
                         ->check(CLI::Range(0, 50'000'000));
    fromOption->needs(atOption);
    atOption->needs(fromOption);
    std::string fire = "on";
    dodgeApp->add_option("--fire", fire, "the player holds fire (on, the default, as in a fight) or not (off)")
        ->check(CLI::IsMember({"on", "off"}));
    dodgeApp->add_option("--budget", dodge.budgetSeconds, "seconds the search may take (default 30)")
        ->check(CLI::Range(0.0, 86400.0));
    dodgeApp->add_option("--out", dodge.outPath,
                         "the path's recording (default: <boss>.dodge.vrec beside the boss; a picture .png beside it)");
    dodgeApp->add_flag("--json", dodge.json, "print the answer as JSON");
    auto* horizonOption =
        dodgeApp->add_option("--horizon", dodge.horizon,
                             "a planner that knows the next H frames only, not the whole future (frames, 0 or more)")
            ->check(CLI::Range(0, 1'000'000));
    auto* minHorizonFlag =
        dodgeApp->add_flag("--min-horizon", dodge.minHorizon, "the least look-ahead a planner gets through with");
    horizonOption->excludes(minHorizonFlag);
    dodgeApp->add_option("--reaction", dodge.reaction,
                         "the planner moves N frames after it knows (default 0; a person: about 12 to 15)")
        ->check(CLI::Range(0, 1'000'000));
    dodgeApp->add_option("--room-csv", dodge.roomCsvPath, "write every frame's room (positions left open) as CSV");
    dodgeApp->add_option("--hang-seconds", dodge.hangSeconds,
                         "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));

    DifficultyOptions difficulty;
    CLI::App* difficultyApp = app.add_subcommand(
        "difficulty", "how hard each phase of the fight is: dodgeable, look-ahead needed, clearance, room, shots");
    difficultyApp->add_option("boss", difficulty.bossPath, "boss library (.so)")->required();
    auto* phasesOption = difficultyApp->add_option(
        "--phases", difficulty.phasesName, "a watched number whose every change starts a phase (state.phase)");
    auto* phaseFramesOption =
        difficultyApp->add_option("--phase-frames", difficulty.phaseFrames, "the frames phases start from: F1,F2,...")
            ->delimiter(',');
    phasesOption->excludes(phaseFramesOption);
    difficultyApp->add_option("--input", difficulty.inputPath,
                              "the fight's input, from this recording (default: hold still and fire)");
    difficultyApp->add_option("--frames", difficulty.frames,
                              "frames of the fight (default: the input's length, or 1770 = 30 s; at most 35400)")
        ->check(CLI::Range(1, 35'400));
    difficultyApp->add_option("--reaction", difficulty.reaction,
                              "the planner moves N frames after it knows (default 0; a person: about 12 to 15)")
        ->check(CLI::Range(0, 1'000'000));
    std::string difficultyFire = "on";
    difficultyApp->add_option("--fire", difficultyFire, "the player holds fire (on, the default) or not (off)")
        ->check(CLI::IsMember({"on", "off"}));
    difficultyApp->add_option("--budget", difficulty.budgetSeconds, "seconds each phase's search may take (default 30)")
        ->check(CLI::Range(0.0, 86400.0));
    difficultyApp->add_flag("--json", difficulty.json, "print the report as JSON");
    difficultyApp->add_option("--out", difficulty.outDirectory,
                              "the folder for each phase's path and picture (default: <boss>.difficulty beside the boss)");
    difficultyApp->add_option("--jobs", difficulty.jobs, "phases worked on at once (default: every processor)")
        ->check(CLI::Range(1, 1024));
    difficultyApp->add_option("--max-horizon", difficulty.maxHorizon,
                              "fail when a phase needs a longer look-ahead (frames)")
        ->check(CLI::Range(0, 1'000'000));
    difficultyApp->add_option("--min-clearance", difficulty.minClearance,
                              "fail when a phase's clearance is smaller (pixels)")
        ->check(CLI::Range(0.0, 1000.0));
    difficultyApp->add_option("--min-room", difficulty.minRoom, "fail when a phase's least room is smaller (percent)")
        ->check(CLI::Range(0.0, 100.0));
    difficultyApp->add_option("--hang-seconds", difficulty.hangSeconds,
                              "an export running longer is reported as a hang (default 2)")
        ->check(CLI::Range(0.05, 3600.0));

    NewOptions made;
    CLI::App* newApp = app.add_subcommand("new", "make a boss project from the template: the boss, its images, "
                                                 "its tests, a README");
    newApp->add_option("directory", made.directory, "the project's folder (made if missing; it must be empty)")
        ->required();
    newApp->add_option("--name", made.name, "the boss's name, a C identifier (default: the folder's name)");

    // Every command answers --version as well as --help.
    for (CLI::App* command : app.get_subcommands({})) {
        command->set_version_flag("--version", std::string("veldrake-lab ") + VELDRAKE_VERSION);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version print and end well; a usage error is one line.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "veldrake-lab: %s (see --help)\n", e.what());
        return kLabExitBadInput;
    }
    if (*runApp || *verifyApp || *checkApp || *dodgeApp || *difficultyApp) InstallStopSignals();
    if (*runApp) {
        run.draw = !noDraw;
        return RunCommand(run);
    }
    if (*verifyApp) return VerifyCommand(verify);
    if (*checkApp) return CheckCommand(check);
    if (*dodgeApp) {
        dodge.fire = fire == "on";
        return DodgeCommand(dodge);
    }
    if (*difficultyApp) {
        difficulty.fire = difficultyFire == "on";
        return DifficultyCommand(difficulty);
    }
    if (*newApp) return NewCommand(made);
    if (bossPath.empty()) {
        std::fprintf(stderr, "veldrake-lab: name a boss library, or a sub-command (see --help)\n");
        return kLabExitBadInput;
    }
    return RunLabWindow(bossPath, windowHangSeconds);
}
