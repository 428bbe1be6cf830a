// `verify`: replays a recording and compares every checkpoint.
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "lab/commands/commands.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/replay.h"
#include "lab/commands/session_setup.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/printable_name.h"
#include "lab/engine/recording.h"

int VerifyCommand(const VerifyOptions& options) {
    Recording recording;
    std::string error;
    if (!ReadRecording(options.recordingPath, &recording, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    // Without a boss named, the recorded one is looked for beside the recording.
    std::string bossPath = options.bossPath;
    if (bossPath.empty()) {
        bossPath = (std::filesystem::path(options.recordingPath).parent_path() / recording.bossName)
                       .string();
    }
    int status = kLabExitOk;
    HostSessionOptions hostOptions;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.checkpointInterval = 0;
    hostOptions.directHost = true;
    hostOptions.interrupted = StopSignal;
    hostOptions.drawOpening = false;
    HostSession* session = OpenHeadlessSession(bossPath, hostOptions, &status);
    if (!session) return status;

    const BossDigest digest = HostSessionDigest(session);
    const bool sameBoss = digest == recording.bossDigest;
    std::string bossNote;
    if (!sameBoss) {
        // The name comes from the file: its control characters are shown
        // escaped, never sent to the terminal.
        bossNote = "the boss file differs from the recorded one (" + PrintableName(recording.bossName) + ", " +
                   BossDigestHex(recording.bossDigest) + "); verifying its behaviour anyway";
        if (!options.json) std::printf("note: %s\n", bossNote.c_str());
    }
    const std::uint32_t checked = RecordingCheckedFrames(recording);
    if (checked < recording.input.size() && !options.json) {
        std::printf("note: frames %u to %zu are replayed unchecked: the recording holds no checkpoints past frame %u\n",
                    checked, recording.input.size(), checked);
    }
    const std::int64_t start = SteadyNowNs();
    const ReplayResult result = ReplayAndCompare(session, recording, nullptr, options.all);
    const double seconds = static_cast<double>(SteadyNowNs() - start) / 1e9;
    CloseHeadlessSession(session);
    if (!result.finished) return result.exitStatus;

    if (options.json) {
        nlohmann::json out = {
            {"recording", options.recordingPath},
            {"boss", bossPath},
            {"same_boss_file", sameBoss},
            {"frames", recording.input.size()},
            {"checked_frames", checked},
            {"checkpoints", recording.checkpoints.size()},
            {"checkpoints_compared", result.checkpointsCompared},
            {"wall_seconds", seconds},
            {"same", result.same},
        };
        if (!result.same) {
            nlohmann::json differences = nlohmann::json::array();
            for (const CheckpointDifferences& checkpoint : result.differences) {
                nlohmann::json groups = nlohmann::json::array();
                for (const GroupDifferences& group : checkpoint.groups) {
                    groups.push_back({{"group", StateGroupName(group.group)},
                                      {"fields", group.fields},
                                      {"more", group.total - group.fields.size()}});
                }
                differences.push_back({{"frame", checkpoint.frame}, {"groups", groups}});
                if (!checkpoint.note.empty()) differences.back()["note"] = checkpoint.note;
            }
            const CheckpointDifferences& first = result.differences.front();
            out["first_difference"] = {
                {"frame", first.frame},
                {"group", first.groups.empty() ? "" : StateGroupName(first.groups.front().group)},
                {"detail", first.groups.empty() || first.groups.front().fields.empty() ? first.note
                                                                                       : first.groups.front().fields.front()}};
            out["differences"] = differences;
        }
        std::printf("%s\n", out.dump(2).c_str());
    } else if (result.same) {
        std::printf("same: %zu frames, all %d checkpoints match (%.2f s)\n", recording.input.size(),
                    result.checkpointsCompared, seconds);
    } else {
        std::printf("differs: %s\n%s", DescribeReplayDifference(result).c_str(),
                    ListReplayDifferences(result).c_str());
    }
    return result.same ? kLabExitOk : kLabExitDiffers;
}
