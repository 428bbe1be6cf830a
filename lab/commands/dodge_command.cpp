// `dodge`: is there an input that gets the player through the next frames
// of a fight without a hit, and if not, from which frame is one unavoidable?
#include <cstdio>
#include <filesystem>
#include <string>

#include "lab/commands/commands.h"
#include "lab/commands/dodge_headless.h"
#include "lab/commands/dodge_report.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/session_setup.h"
#include "lab/dodge/dodge.h"
#include "lab/engine/recording.h"
#include "lab/session/host_session.h"

int DodgeCommand(const DodgeOptions& options) {
    Recording from;
    std::string error;
    if (!options.fromPath.empty()) {
        if (!ReadRecording(options.fromPath, &from, &error)) {
            PrintError(error);
            return kLabExitBadInput;
        }
        if (options.at > static_cast<int>(from.input.size())) {
            PrintError(options.fromPath + " holds " + std::to_string(from.input.size()) +
                       " frames of input, fewer than --at " + std::to_string(options.at));
            return kLabExitBadInput;
        }
        from.input.resize(static_cast<std::size_t>(options.at));
    }
    if (options.reaction > 0 && options.horizon < 0 && !options.minHorizon) {
        PrintError("--reaction is the planner's: give it with --horizon or --min-horizon");
        return kLabExitBadInput;
    }
    const std::string recordingPath = DodgeRecordingPath(options.bossPath, options.outPath);
    // Said before the work, not after it: the folders the answer goes to.
    for (const std::string& file : {recordingPath, options.roomCsvPath}) {
        if (file.empty()) continue;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            PrintError(folder.string() + ": no such folder for " + std::filesystem::path(file).filename().string());
            return kLabExitBadInput;
        }
    }

    HostSessionOptions hostOptions;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.checkpointInterval = static_cast<int>(kDefaultCheckpointInterval);
    hostOptions.interrupted = StopSignal;
    int status = kLabExitOk;
    HostSession* session = OpenHeadlessSession(options.bossPath, hostOptions, &status);
    if (!session) return status;

    Recording out = DodgeRecording(session, options.bossPath);
    if (!from.input.empty() && !options.json && !(from.bossDigest == out.bossDigest)) {
        std::printf("note: the boss file differs from the one %s was recorded with; starting at its frame %zu anyway\n",
                    options.fromPath.c_str(), from.input.size());
    }
    if (!PlayDodgePrefix(session, from.input, &out, &status)) {
        CloseHeadlessSession(session);
        return status;
    }

    DodgeRequest request;
    request.frames = options.frames;
    request.fire = options.fire;
    request.budgetSeconds = options.budgetSeconds;
    request.horizon = options.horizon;
    request.leastHorizon = options.minHorizon;
    request.reaction = options.reaction;
    request.path = options.horizon < 0 && !options.minHorizon;
    DodgeAnswer answer;
    if (!RunDodgeHeadless(session, request, &answer, &status)) {
        CloseHeadlessSession(session);
        return status;
    }
    std::vector<std::uint32_t> playfield;
    if (!ReplayDodgePath(session, from.input, answer, answer.dodgeable ? -1 : answer.firstUnavoidableFrame,
                         answer.picture, &out, &playfield, &status)) {
        CloseHeadlessSession(session);
        return status;
    }
    DodgeReport report{options.bossPath, BossDigestHex(out.bossDigest), options.fire, options.budgetSeconds,
                       options.fromPath, recordingPath, "", ""};
    if (!playfield.empty()) {
        report.picturePath = DodgePicturePath(recordingPath);
        if (!WritePlayfieldPng(report.picturePath, playfield)) {
            CloseHeadlessSession(session);
            PrintError(report.picturePath + ": cannot write the picture");
            return kLabExitBadInput;
        }
    }
    CloseHeadlessSession(session);
    if (!WriteRecording(recordingPath, out, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    if (!options.roomCsvPath.empty()) {
        if (!WriteRoomCsv(options.roomCsvPath, answer.room, &error)) {
            PrintError(error);
            return kLabExitBadInput;
        }
        report.roomCsvPath = options.roomCsvPath;
    }
    const std::string text = options.json ? DodgeJson(answer, report) : DodgeText(answer, report);
    std::fputs(text.c_str(), stdout);
    return answer.dodgeable ? kLabExitOk : kLabExitDiffers;
}
