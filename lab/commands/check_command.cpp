// `check`: the checklist a boss author runs before a fight.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/commands/commands.h"
#include "lab/commands/fight_stats.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/replay.h"
#include "lab/commands/session_setup.h"
#include "lab/engine/boss_dispatch.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/recording.h"
#include "lab/engine/session.h"
#include "sim/simulation.h"

namespace {

enum class Outcome { kPass, kFail, kSkip };

struct CheckLine {
    const char* name;
    Outcome outcome;
    std::string detail;
};

// The bench's pass: a frame's two exports must fit in it with room to spare.
constexpr double kFrameBudgetUs = 17000.0;
// Ten seconds of frames far outside the screen: a pool that never frees.
constexpr int kLostShotFrames = 600;

// An input that moves the player about in every direction, slow and fast,
// firing all the while, so the boss meets more than a still target.
std::uint8_t CheckPad(int frame) {
    static const std::uint8_t kMoves[] = {0x00, 0x02, 0x08, 0x04, 0x01, 0x0A, 0x05, 0x06, 0x09};
    const int leg = frame / 40;
    const std::uint8_t slow = (leg % 3 == 2) ? 0x20 : 0x00;
    return static_cast<std::uint8_t>(kMoves[leg % 9] | 0x10 | slow);
}

// The slots the boss and each of its shots must point at.
std::string SlotProblem(const Simulation* simulation) {
    const Boss* boss = SimulationBoss(simulation);
    const GraphicTable* table = SimulationGraphics(simulation);
    if (boss->graphic != &table->boss) return "the boss's graphic is not the bossGraphic slot it was given";
    if (boss->shots == nullptr) return {};
    for (int i = 0; i < boss->shotCount; ++i) {
        if (boss->shots[i].graphic != &table->bossShot) {
            return "boss shot " + std::to_string(i) +
                   "'s graphic is not the bossShotGraphic slot it was given";
        }
    }
    return {};
}

const char* OutcomeText(Outcome o) {
    return o == Outcome::kPass ? "pass" : o == Outcome::kFail ? "FAIL" : "skip";
}

int Report(const CheckOptions& options, const std::vector<CheckLine>& lines) {
    bool passed = true;
    for (const CheckLine& line : lines) passed = passed && line.outcome != Outcome::kFail;
    if (options.json) {
        nlohmann::json checks = nlohmann::json::array();
        for (const CheckLine& line : lines) {
            const char* status = line.outcome == Outcome::kPass   ? "pass"
                                 : line.outcome == Outcome::kFail ? "fail"
                                                                  : "skip";
            checks.push_back({{"name", line.name}, {"status", status}, {"detail", line.detail}});
        }
        nlohmann::json out = {{"boss", options.bossPath}, {"frames", options.frames},
                              {"checks", checks}, {"passed", passed}};
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        for (const CheckLine& line : lines) {
            std::printf("%-4s  %-13s %s\n", OutcomeText(line.outcome), line.name, line.detail.c_str());
        }
        std::printf("%s\n", passed ? "all checks pass" : "some checks fail");
    }
    return passed ? kLabExitOk : kLabExitDiffers;
}

void SkipRest(std::vector<CheckLine>* lines, const char* reason) {
    static const char* const kNames[] = {"exports", "boss", "images", "null shots", "deterministic",
                                         "allocations", "export time", "lost shots"};
    for (std::size_t i = lines->size(); i < std::size(kNames); ++i) {
        lines->push_back({kNames[i], Outcome::kSkip, reason});
    }
}

}  // namespace

int CheckCommand(const CheckOptions& options) {
    std::vector<CheckLine> lines;
    std::string error;

    // 1. The six exports, by their C++ names.
    BossLibrary* library = BossLibraryLoad(options.bossPath, &error);
    if (!library) {
        lines.push_back({"exports", Outcome::kFail, error});
        SkipRest(&lines, "needs the exports");
        return Report(options, lines);
    }
    BossLibraryUnload(library);
    lines.push_back({"exports", Outcome::kPass, "the six DLL_ operations with the contract's signatures"});

    // 2. The boss DLL_Create makes, and the slots it keeps.
    if (!StartHeadlessKit(&error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    LabSession* session = SessionOpen(options.bossPath, &error);
    if (!session) {
        EndHeadlessKit();
        lines.push_back({"boss", Outcome::kFail, error});
        SkipRest(&lines, "needs a boss");
        return Report(options, lines);
    }
    std::string slots = SlotProblem(SessionSimulation(session));
    const std::string bossImage = SessionBossImagePath(session);
    const std::string bossShotImage = SessionBossShotImagePath(session);

    // 3. Both images, and why one does not load.
    const GraphicTable* table = SimulationGraphics(SessionSimulation(session));
    std::string images;
    if (table->boss == -1) {
        images = "the boss image \"" + bossImage + "\" does not load: " + SessionBossImageFailure(session);
    }
    if (table->bossShot == -1) {
        images += std::string(images.empty() ? "" : "; ") + "the boss-shot image \"" +
                  bossShotImage + "\" does not load: " + SessionBossShotImageFailure(session);
    }

    // The first run: figures, and a recording to hold the second run to.
    Recording first;
    first.checkpointInterval = kDefaultCheckpointInterval;
    first.input.resize(static_cast<std::size_t>(options.frames));
    for (int f = 0; f < options.frames; ++f) first.input[static_cast<std::size_t>(f)] = CheckPad(f);
    SessionSetInput(session, first.input, &error);
    const std::vector<std::uint32_t> checkpoints =
        CheckpointFrames(static_cast<std::uint32_t>(options.frames), first.checkpointInterval);
    FightStats stats;
    FightStatsReserve(&stats, options.frames);
    StateSnapshot snapshot;
    std::size_t next = 0;
    ProgressLine progress(options.frames * 2);
    for (int f = 0; f < options.frames; ++f) {
        LabCrashFrame(f);
        SessionStepRecorded(session, false);
        FightStatsAdd(&stats, SessionLastFrameStats(session), SessionSimulation(session), f);
        progress.Update(f + 1);
        if (next < checkpoints.size() && checkpoints[next] == static_cast<std::uint32_t>(f + 1)) {
            TakeSnapshot(SessionSimulation(session), &snapshot);
            RecordingAddCheckpoint(&first, checkpoints[next], snapshot);
            ++next;
        }
    }
    progress.Finish();
    if (slots.empty()) {
        slots = SlotProblem(SessionSimulation(session));
        if (!slots.empty()) slots += " (after " + std::to_string(options.frames) + " frames)";
    }

    // The second run, from a fresh copy of the plug-in, must match the first.
    ReplayResult replay;
    if (SessionRestart(session, &error)) {
        replay = ReplayAndCompare(session, first, nullptr);
    } else {
        replay.same = false;
        replay.difference = error;
    }
    CloseHeadlessSession(session);

    lines.push_back({"boss", slots.empty() ? Outcome::kPass : Outcome::kFail,
                     slots.empty() ? "DLL_Create's boss and its shots keep the slots they were given"
                                   : slots});
    lines.push_back({"images", images.empty() ? Outcome::kPass : Outcome::kFail,
                     images.empty() ? "\"" + bossImage + "\" and \"" + bossShotImage + "\" load"
                                    : images});
    lines.push_back({"null shots", stats.nullShotFrames == 0 ? Outcome::kPass : Outcome::kFail,
                     stats.nullShotFrames == 0
                         ? "shots is never null while shotCount > 0"
                         : "shots is null with shotCount " + std::to_string(stats.nullShotCount) +
                               " in " + std::to_string(stats.nullShotFrames) +
                               " frames (first at frame " +
                               std::to_string(stats.firstNullShotFrame) +
                               "): point shots at the array, or set shotCount to 0"});
    lines.push_back({"deterministic", replay.same ? Outcome::kPass : Outcome::kFail,
                     replay.same ? "two runs of " + std::to_string(options.frames) +
                                       " frames with the same input match at every checkpoint"
                                 : "two runs with the same input differ: " +
                                       DescribeReplayDifference(replay) +
                                       " (clock, rand() or uninitialised memory?)"});
    if (!BossDispatchCountsAllocations()) {
        lines.push_back({"allocations", Outcome::kSkip,
                         "not counted in this build (a sanitizer build replaces malloc itself)"});
    } else {
        lines.push_back(
            {"allocations", stats.exportAllocations == 0 ? Outcome::kPass : Outcome::kFail,
             stats.exportAllocations == 0
                 ? "no heap allocation inside DLL_Update or DLL_UpdateShot"
                 : std::to_string(stats.exportAllocations) +
                       " heap allocations inside DLL_Update/DLL_UpdateShot (first at frame " +
                       std::to_string(stats.firstAllocationFrame) +
                       "): allocate in DLL_Create instead"});
    }
    std::vector<double> exportTimes = stats.exportUs;
    const TimeSummary times = SummariseTimes(&exportTimes);
    char timeText[160];
    std::snprintf(timeText, sizeof timeText,
                  "both exports together: p99 %.1f us, max %.1f us a frame (pass: p99 under 17 ms)",
                  times.p99Us, times.maxUs);
    lines.push_back({"export time", times.p99Us < kFrameBudgetUs ? Outcome::kPass : Outcome::kFail,
                     timeText});
    const bool lost = stats.longestFarOutside >= kLostShotFrames;
    lines.push_back(
        {"lost shots", lost ? Outcome::kFail : Outcome::kPass,
         lost ? "boss shot " + std::to_string(stats.longestFarOutsideShot) + " stayed in play " +
                    std::to_string(stats.longestFarOutside) +
                    " frames far outside the screen: take shots out of play once they leave"
              : "no shot stays in play far outside the screen"});
    return Report(options, lines);
}
