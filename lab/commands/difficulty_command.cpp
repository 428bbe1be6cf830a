// `difficulty`: how hard each phase of a fight is for a person: whether it
// is dodgeable, the least look-ahead a planner needs, the clearance, the
// least room and the shots in play, one row a phase. The phases run side by
// side in worker processes (forks of the lab), each on its own session.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/commands/commands.h"
#include "lab/commands/difficulty_phases.h"
#include "lab/commands/difficulty_report.h"
#include "lab/commands/dodge_headless.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/phase_workers.h"
#include "lab/commands/session_setup.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/recording.h"

namespace {

std::string DefaultFolder(const std::string& bossPath) {
    const std::filesystem::path boss(bossPath);
    const std::string name = boss.extension() == ".so" ? boss.stem().string() : boss.filename().string();
    return (boss.parent_path() / (name + ".difficulty")).string();
}

HostSessionOptions HostOptions(const DifficultyOptions& options) {
    HostSessionOptions host;
    host.hangSeconds = options.hangSeconds;
    host.checkpointInterval = static_cast<int>(kDefaultCheckpointInterval);
    host.interrupted = StopSignal;
    return host;
}

// One phase, in a worker: its dodge from the phase's first frame with the
// least look-ahead, the path written from frame 0 and its tightest moment
// drawn. The row goes back as JSON.
int RunPhase(const DifficultyOptions& options, const std::vector<std::uint8_t>& fight, const PhaseSpan& phase,
             int number, const std::string& folder, std::string* result) {
    // The parent's terminal is not for a worker's progress line.
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    int status = kLabExitOk;
    HostSession* session = OpenHeadlessSession(options.bossPath, HostOptions(options), &status);
    if (session == nullptr) return status;
    const std::vector<std::uint8_t> prefix(fight.begin(), fight.begin() + phase.from);
    Recording out = DodgeRecording(session, options.bossPath);
    DodgeRequest request;
    request.frames = phase.to - phase.from;
    request.fire = options.fire;
    request.budgetSeconds = options.budgetSeconds;
    request.path = true;
    request.leastHorizon = true;
    request.reaction = options.reaction;
    DodgeAnswer answer;
    std::vector<std::uint32_t> playfield;
    if (!PlayDodgePrefix(session, prefix, &out, &status) || !RunDodgeHeadless(session, request, &answer, &status) ||
        !ReplayDodgePath(session, prefix, answer, answer.tightest.frame, answer.tightest, &out, &playfield, &status)) {
        CloseHeadlessSession(session);
        return status;
    }
    CloseHeadlessSession(session);
    const std::string base = folder + "/phase-" + std::to_string(number);
    std::string error;
    if (!WriteRecording(base + ".vrec", out, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    std::string picture;
    if (!playfield.empty()) {
        picture = base + ".png";
        if (!WritePlayfieldPng(picture, playfield)) {
            PrintError(picture + ": cannot write the picture");
            return kLabExitBadInput;
        }
    }
    nlohmann::json row = PhaseRowJson(number, phase, answer, base + ".vrec", picture);
    row["digest"] = BossDigestHex(out.bossDigest);
    *result = row.dump();
    return kLabExitOk;
}

}  // namespace

int DifficultyCommand(const DifficultyOptions& options) {
    // The fight: a recording's input, or the player holding still and firing.
    std::vector<std::uint8_t> fight;
    Recording input;
    std::string error;
    int frames = options.frames;
    if (!options.inputPath.empty()) {
        if (!ReadRecording(options.inputPath, &input, &error)) {
            PrintError(error);
            return kLabExitBadInput;
        }
        const int recorded = static_cast<int>(input.input.size());
        if (frames < 0) frames = recorded;
        if (frames > recorded) {
            PrintError(options.inputPath + " holds " + std::to_string(recorded) + " frames of input, fewer than the " +
                       std::to_string(frames) + " asked for");
            return kLabExitBadInput;
        }
        fight.assign(input.input.begin(), input.input.begin() + frames);
    } else {
        if (frames < 0) frames = kDodgeCommandFrames;
        fight.assign(static_cast<std::size_t>(frames), options.fire ? kDefaultRunPad : 0);
    }
    if (frames < 1) {
        PrintError("--frames: the fight has no frames to report on");
        return kLabExitBadInput;
    }

    std::vector<PhaseSpan> phases;
    std::string phasesFrom = "the whole stretch";
    if (!options.phaseFrames.empty()) {
        if (!PhasesFromFrames(options.phaseFrames, frames, &phases, &error)) {
            PrintError(error);
            return kLabExitBadInput;
        }
        phasesFrom = "from the frames given";
    } else if (options.phasesName.empty()) {
        phases.push_back(PhaseSpan{0, frames, nullptr});
    }

    // Said before the work, not after it: the folder the files go to.
    const std::string folder = options.outDirectory.empty() ? DefaultFolder(options.bossPath) : options.outDirectory;
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        PrintError(folder + ": cannot make the folder for the phases' files");
        return kLabExitBadInput;
    }

    if (!options.phasesName.empty()) {
        HostSessionOptions host = HostOptions(options);
        host.directHost = true;
        host.drawOpening = false;
        int status = kLabExitOk;
        HostSession* session = OpenHeadlessSession(options.bossPath, host, &status);
        if (session == nullptr) return status;
        const bool found = PhasesFromWatch(session, options.phasesName, fight, &phases, &status);
        CloseHeadlessSession(session);
        if (!found) return status;
        phasesFrom = "from the changes of " + options.phasesName;
    }
    if (!options.json && !options.inputPath.empty()) {
        // Only a note: the report is of this boss on that input, whatever it was recorded with.
        std::printf("input     %s, %d frames\n", options.inputPath.c_str(), frames);
    }

    const int jobs = options.jobs > 0 ? options.jobs : AvailableProcessors();
    int stoppedBy = 0;
    const std::vector<WorkerResult> results = RunInWorkers(
        static_cast<int>(phases.size()), jobs,
        [&](int task, std::string* result) {
            return RunPhase(options, fight, phases[static_cast<std::size_t>(task)], task + 1, folder, result);
        },
        &stoppedBy);
    if (stoppedBy != 0) {
        PrintError(std::string("stopped by ") + StopSignalName(stoppedBy) + " while the phases were worked on");
        return 128 + stoppedBy;
    }

    nlohmann::json rows = nlohmann::json::array();
    DifficultyBounds bounds{options.maxHorizon, options.minClearance, options.minRoom};
    bool passed = true;
    std::string digest;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const WorkerResult& r = results[i];
        nlohmann::json row = r.status == kLabExitOk ? nlohmann::json::parse(r.result, nullptr, false) : nlohmann::json();
        if (r.status != kLabExitOk || row.is_discarded() || !row.is_object()) {
            // The first phase that did not answer says why, as a command would.
            std::fputs(r.errors.c_str(), stderr);
            if (r.errors.empty()) PrintError("phase " + std::to_string(i + 1) + ": the worker ended without an answer");
            return r.status != kLabExitOk ? r.status : kLabExitCrashed;
        }
        digest = row["digest"].get<std::string>();
        row.erase("digest");
        const std::vector<std::string> breaks = PhaseBreaks(row, bounds);
        row["breaks"] = breaks;
        passed = passed && breaks.empty();
        rows.push_back(std::move(row));
    }
    const nlohmann::json report = {
        {"boss", options.bossPath},
        {"digest", digest},
        {"frames", frames},
        {"fire", options.fire},
        {"reaction", options.reaction},
        {"phases_from", phasesFrom},
        {"input", options.inputPath.empty() ? nlohmann::json(nullptr) : nlohmann::json(options.inputPath)},
        {"out", folder},
        {"bounds", BoundsJson(bounds)},
        {"phases", rows},
        {"passed", passed},
    };
    const std::string text = options.json ? report.dump(2) + "\n" : DifficultyText(report);
    std::fputs(text.c_str(), stdout);
    return passed ? kLabExitOk : kLabExitDiffers;
}
