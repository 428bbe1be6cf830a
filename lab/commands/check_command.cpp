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
#include "lab/engine/boss_file.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/elf_imports.h"
#include "lab/engine/frame_stats.h"
#include "lab/engine/recording.h"
#include "lab/host/boss_dispatch.h"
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

// A warning, not a failure, unless asked for: a boss may use sin() on
// purpose and replay only on machines like its author's.
CheckLine PortableLine(const std::vector<char>& bossBytes, bool strict) {
    const std::vector<PortabilityWarning> risks = FindPortabilityRisks(ListImportedFunctions(bossBytes));
    if (risks.empty()) {
        return {"portable", Outcome::kPass,
                "no inexact math functions, clock or C library random numbers imported"};
    }
    return {"portable", strict ? Outcome::kFail : Outcome::kPass,
            std::string(strict ? "" : "warning: ") + "a recording may not replay on another machine: " +
                DescribePortabilityRisks(risks)};
}

void SkipRest(std::vector<CheckLine>* lines, const char* reason) {
    static const char* const kNames[] = {"exports", "boss", "images", "null shots", "deterministic",
                                         "allocations", "export time", "lost shots"};
    for (std::size_t i = lines->size(); i < std::size(kNames); ++i) {
        lines->push_back({kNames[i], Outcome::kSkip, reason});
    }
}

}  // namespace

namespace {

struct CheckRun {
    FightStats* stats;
    ProgressLine* progress;
    Recording* recording;
    int frameOffset;  // the second run's frames follow the first's on the progress line
};

void OnCheckFrame(void* context, int frameIndex, const FrameStats& frame) {
    auto* run = static_cast<CheckRun*>(context);
    if (run->stats != nullptr) AddFightStatsFrame(run->stats, frame, frameIndex);
    run->progress->Update(run->frameOffset + frameIndex + 1);
}

void OnCheckCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t*) {
    auto* run = static_cast<CheckRun*>(context);
    if (run->recording == nullptr) return;
    RecordingCheckpoint recorded{};
    recorded.frame = static_cast<std::uint32_t>(checkpoint.hashes.frame);
    for (int g = 0; g < kStateGroupCount; ++g) recorded.hashes.group[g] = checkpoint.hashes.group[g];
    run->recording->checkpoints.push_back(recorded);
}

}  // namespace

int CheckCommand(const CheckOptions& options) {
    std::vector<CheckLine> lines;
    HostSessionOptions hostOptions;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.checkpointInterval = static_cast<int>(kDefaultCheckpointInterval);
    hostOptions.directHost = true;
    hostOptions.interrupted = StopSignal;
    hostOptions.lostShots = true;
    hostOptions.drawOpening = false;

    // 1. The six exports, by their C++ names, and 2. the boss DLL_Create
    // makes: both as the plug-in host loads the library.
    HostOpenFailure how = HostOpenFailure::kNone;
    std::string error;

    // A path that holds no library for this machine is the wrong file, not
    // a failing checklist.
    std::vector<char> bossBytes;
    if (!ReadCompleteBossFile(options.bossPath, &bossBytes, &error)) {
        PrintError(error);
        return kLabExitBadBoss;
    }
    const CheckLine portable = PortableLine(bossBytes, options.strict);
    bossBytes = {};

    // 1. The six exports, by their C++ names, and 2. the boss DLL_Create
    // makes: both as the plug-in host loads the library.
    HostFailure failure;
    HostSession* session = OpenHostSession(options.bossPath, hostOptions, &how, &error, &failure);
    if (session == nullptr) {
        if (how == HostOpenFailure::kNoHost) {
            PrintError(error);
            return kLabExitBadInput;
        }
        if (how == HostOpenFailure::kInterrupted) return 128 + StopSignal();
        if (how == HostOpenFailure::kBadLibrary) {
            lines.push_back({"exports", Outcome::kFail, error});
            SkipRest(&lines, "needs the exports");
        } else {
            lines.push_back({"exports", Outcome::kPass, "the six DLL_ operations with the contract's signatures"});
            lines.push_back({"boss", Outcome::kFail, error});
            SkipRest(&lines, how == HostOpenFailure::kCrashed ? "the plug-in crashed while it was loaded"
                                                                : "needs a boss");
        }
        lines.push_back(portable);
        Report(options, lines);
        if (how == HostOpenFailure::kCrashed) {
            PrintFailure(failure);
            return kLabExitCrashed;
        }
        // The checklist says what is wrong; the status says this boss
        // cannot be used at all, as every command does.
        return kLabExitBadBoss;
    }
    lines.push_back({"exports", Outcome::kPass, "the six DLL_ operations with the contract's signatures"});
    std::string slots = HostSessionSlotProblem(session);
    const std::string bossImage = HostSessionBossImagePath(session);
    const std::string bossShotImage = HostSessionBossShotImagePath(session);

    // 3. Both images, and why one does not load.
    std::string images;
    if (!HostSessionBossImageLoaded(session)) {
        images = "the boss image \"" + bossImage + "\" does not load: " + HostSessionBossImageFailure(session);
    }
    if (!HostSessionBossShotImageLoaded(session)) {
        images += std::string(images.empty() ? "" : "; ") + "the boss-shot image \"" + bossShotImage +
                  "\" does not load: " + HostSessionBossShotImageFailure(session);
    }

    // The first run: figures, and a recording to hold the second run to.
    Recording first;
    first.checkpointInterval = kDefaultCheckpointInterval;
    first.input.resize(static_cast<std::size_t>(options.frames));
    for (int f = 0; f < options.frames; ++f) first.input[static_cast<std::size_t>(f)] = CheckPad(f);
    SetHostSessionInput(session, first.input);
    FightStats stats;
    ProgressLine progress(options.frames * 2);
    CheckRun run{&stats, &progress, &first, 0};
    HostAdvance advance;
    advance.draw = false;
    advance.listener = HostRunListener{&run, OnCheckFrame, OnCheckCheckpoint};
    int status = kLabExitOk;
    // A failure is reported once, after the checklist.
    bool ran = StartHostAdvance(session, options.frames, advance) && FinishHeadless(session, &status, false);
    const HostFailure firstFailure = HostSessionFailure(session);
    if (ran && slots.empty() && QueryHostSessionSlots(session, &slots) && !slots.empty()) {
        slots += " (after " + std::to_string(options.frames) + " frames)";
    }
    int farShot = -1;
    const int longestFar = HostSessionLongestFarOutside(session, &farShot);
    CloseHeadlessSession(session);
    if (!ran && status != kLabExitCrashed) {
        progress.Finish();
        return status;
    }

    // The second run, on a freshly loaded plug-in, must match the first.
    ReplayResult replay;
    std::string replayError;
    HostFailure secondFailure;
    if (ran) {
        HostSession* second = OpenHostSession(options.bossPath, hostOptions, &how, &error, &secondFailure);
        if (second != nullptr) {
            replay = ReplayAndCompare(second, first, nullptr, false, false);
            if (!replay.finished) secondFailure = HostSessionFailure(second);
            CloseHeadlessSession(second);
            if (!replay.finished && secondFailure.kind == HostFailureKind::kNone) {
                progress.Finish();
                return replay.exitStatus;
            }
        } else {
            replay.finished = false;
            replayError = error;
        }
    }
    progress.Finish();
    const bool crashed = !ran || secondFailure.kind != HostFailureKind::kNone;
    // The failure's own line once, on the crash check; the checks it cut
    // short point there.
    const HostFailure& cut = !ran ? firstFailure : secondFailure;
    const std::string crashNote = std::string("the plug-in ") + (cut.kind == HostFailureKind::kHung ? "hung" : "failed") +
                                  (!ran ? " in the first run" : " in the second run") + " (see the crash check)";

    lines.push_back({"boss", slots.empty() ? Outcome::kPass : Outcome::kFail,
                     slots.empty() ? "DLL_Create's boss and its shots keep the slots they were given"
                                   : slots});
    lines.push_back({"images", images.empty() ? Outcome::kPass : Outcome::kFail,
                     images.empty() ? "\"" + bossImage + "\" and \"" + bossShotImage + "\" load"
                                    : images});
    if (!ran) {
        SkipRest(&lines, crashNote.c_str());
        lines.push_back(portable);
        lines.push_back({"crash", Outcome::kFail, firstFailure.line});
        Report(options, lines);
        PrintFailure(firstFailure);
        return kLabExitCrashed;
    }
    lines.push_back({"null shots", stats.nullShotFrames == 0 ? Outcome::kPass : Outcome::kFail,
                     stats.nullShotFrames == 0
                         ? "shots is never null while shotCount > 0"
                         : "shots is null with shotCount " + std::to_string(stats.nullShotCount) +
                               " in " + std::to_string(stats.nullShotFrames) +
                               " frames (first at frame " +
                               std::to_string(stats.firstNullShotFrame) +
                               "): point shots at the array, or set shotCount to 0"});
    if (crashed) {
        lines.push_back({"deterministic", Outcome::kFail, crashNote});
    } else {
        lines.push_back({"deterministic", replay.same && replay.finished ? Outcome::kPass : Outcome::kFail,
                         replay.same && replay.finished
                             ? "two runs of " + std::to_string(options.frames) +
                                   " frames with the same input match at every checkpoint"
                             : "two runs with the same input differ: " +
                                   (replay.finished ? DescribeReplayDifference(replay) : replayError) +
                                   " (clock, rand() or uninitialised memory?)"});
    }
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
    const TimeSummary times = stats.exportUs.Summary();
    char timeText[160];
    std::snprintf(timeText, sizeof timeText,
                  "both exports together: p99 %.1f us, max %.1f us a frame (pass: p99 under 17 ms)",
                  times.p99Us, times.maxUs);
    lines.push_back({"export time", times.p99Us < kFrameBudgetUs ? Outcome::kPass : Outcome::kFail,
                     timeText});
    const bool lost = longestFar >= kLostShotFrames;
    lines.push_back(
        {"lost shots", lost ? Outcome::kFail : Outcome::kPass,
         lost ? "boss shot " + std::to_string(farShot) + " stayed in play " + std::to_string(longestFar) +
                    " frames far outside the screen: take shots out of play once they leave"
              : "no shot stays in play far outside the screen"});
    lines.push_back(portable);
    if (crashed) lines.push_back({"crash", Outcome::kFail, secondFailure.line});
    const int verdict = Report(options, lines);
    if (crashed) {
        PrintFailure(secondFailure);
        return kLabExitCrashed;
    }
    return verdict;
}
