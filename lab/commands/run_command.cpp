// `run`: a headless fight, as fast as the machine goes, with its figures.
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "kit/kit.h"
#include "lab/commands/commands.h"
#include "lab/commands/fight_stats.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/session_setup.h"
#include "lab/commands/watch_list.h"
#include "lab/engine/boss_library.h"
#include "lab/engine/recording.h"
#include "lab/engine/state_values.h"
#include "lab/media/clip_writer.h"
#include "lab/media/heatmap_picture.h"
#include "lab/debug/memory_reader.h"
#include "lab/media/png_write.h"
#include "lab/session/host_session.h"

namespace {

std::string BaseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

nlohmann::json TimesJson(const TimeSummary& t) {
    return {{"median", t.medianUs}, {"p99", t.p99Us}, {"max", t.maxUs}};
}

bool EndsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

bool WriteFramePng(const std::string& directory, int frame, const std::uint32_t* pixels, std::string* error) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    const std::string path = directory + "/" + name;
    const std::string temp = path + ".tmp";
    if (!WritePng(temp, kKitScreenWidth, kKitScreenHeight, pixels, false, PngEffort::kQuick) ||
        std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        *error = path + ": cannot write the frame image";
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The most frames one request to the host runs: its figures come back in one
// message, and the progress line and the stop signals are looked at between.
constexpr int kRunChunk = 16384;

struct RunListening {
    FightStats* stats;
    ProgressLine* progress;
    Recording* recording;  // null when no recording is written
    StateValues values;
    WatchCsv* csv;         // null without --watch-csv
};

// The CSV's values as the plug-in left them when it failed, read from its
// host before it is ended.
struct FailedWatches {
    const std::vector<WatchSlot>* slots = nullptr;
    std::vector<double> values;
};

void OnHostCaught(void* context, pid_t pid, const WatchBases& bases) {
    auto* failed = static_cast<FailedWatches*>(context);
    if (failed->slots == nullptr || failed->slots->empty()) return;
    failed->values.assign(failed->slots->size(), 0.0);
    ReadWatchSlots(failed->slots->data(), static_cast<int>(failed->slots->size()), bases, ProcessMemoryReader(pid),
                   failed->values.data());
}

void OnWatches(void* context, int frameIndex, const double* values, int count) {
    auto* run = static_cast<RunListening*>(context);
    if (run->csv != nullptr) run->csv->Add(frameIndex + 1, values, count);
}

void OnFrame(void* context, int frameIndex, const FrameStats& frame) {
    auto* run = static_cast<RunListening*>(context);
    AddFightStatsFrame(run->stats, frame, frameIndex);
    run->progress->Update(frameIndex + 1);
}

void OnCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* run = static_cast<RunListening*>(context);
    if (run->recording == nullptr || checkpoint.valueCount == 0) return;
    StateValuesFromWire(checkpoint.groupSizes, values, &run->values);
    AddRecordingCheckpoint(run->recording, static_cast<std::uint32_t>(checkpoint.hashes.frame), run->values);
}

// A run whose plug-in failed still writes its CSV: the frames of the last
// request, whose values went with the host, are run again on a fresh one up
// to the last good frame (the same input gives the same values), and the
// failing frame's row holds what the plug-in left when it failed.
void FinishCsvAfterFailure(const RunOptions& options, HostSessionOptions hostOptions,
                           const std::vector<std::uint8_t>& input, int done, const HostFailure& failure,
                           const WatchList& watches, const FailedWatches& failed, WatchCsv* csv) {
    const int lastGood = std::min(failure.lastGoodFrame, static_cast<int>(input.size()));
    hostOptions.caught = nullptr;
    if (lastGood > done) {
        int status = kLabExitOk;
        HostOpenFailure how = HostOpenFailure::kNone;
        std::string error;
        HostFailure again;
        if (HostSession* session = OpenHostSession(options.bossPath, hostOptions, &how, &error, &again)) {
            SetHostSessionInput(session, input);
            // Frames up to `done` are in the CSV already.
            HostAdvance skip;
            skip.draw = false;
            const bool skipped = done == 0 || (StartHostAdvance(session, done, skip) && FinishHeadless(session, &status, false));
            RunListening listening{nullptr, nullptr, nullptr, {}, csv};
            HostAdvance advance;
            advance.draw = false;
            advance.watches = watches.slots;
            advance.listener = HostRunListener{&listening, nullptr, nullptr, OnWatches};
            if (skipped) {
                StartHostAdvance(session, lastGood, advance);
                FinishHeadless(session, &status, false);
            }
            CloseHostSession(session);
        }
    }
    const bool failingRow = failed.values.size() == watches.slots.size() && failure.frame > 0 && !failure.loading;
    if (failingRow) csv->Add(failure.frame, failed.values.data(), static_cast<int>(failed.values.size()));
    std::string error;
    if (!csv->Finish(&error)) {
        PrintError(error);
        return;
    }
    PrintError(options.watchCsvPath + ": the values up to frame " + std::to_string(failingRow ? failure.frame : lastGood) +
               (failingRow ? ", the last row as the plug-in left them when it failed" : ""));
}

}  // namespace

int RunCommand(const RunOptions& options) {
    if (options.pngEvery > 0 && !options.draw) {
        PrintError("--png-every needs the frames drawn: leave out --no-draw");
        return kLabExitBadInput;
    }
    if ((!options.clipPath.empty() || !options.heatmapPath.empty()) && !options.draw) {
        PrintError(std::string(options.clipPath.empty() ? "--heatmap" : "--clip") +
                   " needs the frames drawn: leave out --no-draw");
        return kLabExitBadInput;
    }
    const bool ranged = options.clipFrom != 1 || options.clipTo >= 0;
    if (ranged && options.clipPath.empty() && options.heatmapPath.empty()) {
        PrintError("--from and --to are frames of a clip or a heatmap: add --clip OUT or --heatmap OUT.png");
        return kLabExitBadInput;
    }
    if (!options.heatmapPath.empty() && !EndsWithPng(options.heatmapPath)) {
        PrintError(options.heatmapPath + ": a heatmap is written as PNG: name it .png");
        return kLabExitBadInput;
    }
    if (options.pngEvery > 0) {
        std::error_code ec;
        std::filesystem::create_directories(options.outDirectory, ec);
        if (ec) {
            PrintError(options.outDirectory + ": cannot make the folder (" + ec.message() + ")");
            return kLabExitBadInput;
        }
    }
    Recording input;
    std::string error;
    if (!options.inputPath.empty() && !ReadRecording(options.inputPath, &input, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    int frames = options.frames;
    // --to without --frames ends the run there: nothing after it is kept.
    if (frames < 0 && options.clipTo >= 0) frames = options.clipTo;
    if (!options.inputPath.empty()) {
        const int recorded = static_cast<int>(input.input.size());
        if (frames < 0) frames = recorded;
        if (frames > recorded) {
            PrintError(options.inputPath + " holds " + std::to_string(recorded) +
                       " frames of input, fewer than the " + std::to_string(frames) + " asked for");
            return kLabExitBadInput;
        }
        input.input.resize(static_cast<std::size_t>(frames));
    } else if (frames < 0) {
        frames = kDefaultRunFrames;
    }
    // Without a recording the pad is the same every frame: nothing to keep.
    const bool recordedInput = !options.inputPath.empty();
    auto padAt = [&](int frame) {
        return recordedInput ? input.input[static_cast<std::size_t>(frame)] : static_cast<std::uint8_t>(kDefaultRunPad);
    };
    const int clipTo = options.clipTo < 0 ? frames : options.clipTo;
    const bool clipping = !options.clipPath.empty();
    if ((clipping || ranged) && (options.clipFrom > clipTo || clipTo > frames)) {
        PrintError("--from " + std::to_string(options.clipFrom) + " --to " + std::to_string(clipTo) +
                   " is not a range of the " + std::to_string(frames) + " frames run");
        return kLabExitBadInput;
    }
    // Opened now, so a bad path or format is said before the fight runs.
    ClipWriter* clip = nullptr;
    if (clipping && (clip = OpenClip(options.clipPath, options.clipScale, &error, options.clipJobs)) == nullptr) {
        PrintError(error);
        return kLabExitBadInput;
    }

    const bool recording = !options.recordPath.empty();
    HostSessionOptions hostOptions;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.checkpointInterval = recording ? options.checkpointInterval : 0;
    hostOptions.directHost = true;
    hostOptions.interrupted = StopSignal;
    hostOptions.drawOpening = options.draw;
    // The run only goes forward: the session keeps the input of the frames
    // still to run and no frame's hits, so its memory is the same at any length.
    hostOptions.keepHits = false;
    FailedWatches failed;
    hostOptions.caught = OnHostCaught;
    hostOptions.caughtContext = &failed;
    int status = kLabExitOk;
    HostSession* session = OpenHeadlessSession(options.bossPath, hostOptions, &status);
    if (!session) {
        if (clip != nullptr) AbandonClip(clip);
        return status;
    }
    // The session is given the input a chunk ahead of the frames it runs.
    int fed = 0;
    auto feedUpTo = [&](int frame) {
        for (; fed < frame;) {
            const std::uint8_t pad = padAt(fed);
            int same = 1;
            while (fed + same < frame && padAt(fed + same) == pad) ++same;
            int dropped = 0;
            AppendHostSessionPads(session, fed, pad, same, &dropped);
            fed += same;
        }
    };

    Recording out;
    out.labVersion = VELDRAKE_VERSION;
    out.bossName = BaseName(options.bossPath);
    out.bossDigest = HostSessionDigest(session);
    out.checkpointInterval = static_cast<std::uint32_t>(options.checkpointInterval);
    if (recording) {
        out.input = recordedInput ? input.input : std::vector<std::uint8_t>(static_cast<std::size_t>(frames), kDefaultRunPad);
    }

    // The boss's own variables: compiled against the build just loaded.
    WatchList watches;
    WatchCsv csv;
    const std::vector<std::string> watchNames = SplitWatchNames(options.watch);
    const bool watching = !watchNames.empty();
    if (!options.watchCsvPath.empty() && !watching) {
        PrintError("--watch-csv needs --watch NAME[,NAME...]");
        CloseHeadlessSession(session);
        return kLabExitBadInput;
    }
    if (watching && (!PrepareWatchList(session, watchNames, !options.watchCsvPath.empty(), &watches, &error) ||
                     (!options.watchCsvPath.empty() && !csv.Open(options.watchCsvPath, watches.names, &error)))) {
        PrintError(error);
        CloseHeadlessSession(session);
        return kLabExitBadInput;
    }

    failed.slots = &watches.slots;
    FightStats stats;
    ProgressLine progress(frames);
    RunListening listening{&stats, &progress, recording ? &out : nullptr, {},
                           options.watchCsvPath.empty() ? nullptr : &csv};
    HostAdvance advance;
    advance.values = recording;
    advance.watches = watches.slots;
    advance.listener = HostRunListener{&listening, OnFrame, OnCheckpoint, OnWatches};
    const bool heat = !options.heatmapPath.empty();
    const std::int64_t start = SteadyNowNs();
    for (int done = 0; done < frames;) {
        int next = std::min(frames, done + kRunChunk);
        if (options.pngEvery > 0) next = std::min(next, (done / options.pngEvery + 1) * options.pngEvery);
        // The clip's frames are taken one at a time, as drawn.
        const bool inClip = clipping && done + 1 >= options.clipFrom && done + 1 <= clipTo;
        // Without a clip, --from and --to are the heatmap's frames; with one,
        // they are the clip's and the heatmap is of the whole run, as before.
        const bool heatRange = heat && !clipping;
        if ((clipping || heatRange) && done + 1 < options.clipFrom) next = std::min(next, options.clipFrom - 1);
        if (heatRange && done < clipTo) next = std::min(next, clipTo);
        if (inClip) next = done + 1;
        advance.heatmap = heat && (!heatRange || (done + 1 >= options.clipFrom && done + 1 <= clipTo));
        const bool png = options.pngEvery > 0 && next % options.pngEvery == 0;
        advance.draw = png || inClip || (options.draw && next == frames);
        advance.drawEvery = options.draw;
        feedUpTo(std::min(frames, next + kRunChunk));
        if (!StartHostAdvance(session, next, advance) || !FinishHeadless(session, &status)) {
            progress.Finish();
            if (clip != nullptr) AbandonClip(clip);
            const HostFailure failure = HostSessionFailure(session);
            CloseHeadlessSession(session);
            if (!options.watchCsvPath.empty() && failure.kind != HostFailureKind::kNone) {
                // The input up to the failing frame, to run again.
                std::vector<std::uint8_t> ran(static_cast<std::size_t>(std::clamp(failure.frame, 0, frames)));
                for (std::size_t f = 0; f < ran.size(); ++f) ran[f] = padAt(static_cast<int>(f));
                FinishCsvAfterFailure(options, hostOptions, ran, done, failure, watches, failed, &csv);
            }
            return status == kLabExitOk ? kLabExitBadInput : status;
        }
        done = next;
        ForgetHostSessionInputBefore(session, done);
        if (inClip && !AddClipFrame(clip, HostSessionPixels(session), &error)) {
            progress.Finish();
            AbandonClip(clip);
            PrintError(error);
            CloseHeadlessSession(session);
            return kLabExitBadInput;
        }
        if (png && !WriteFramePng(options.outDirectory, done, HostSessionPixels(session), &error)) {
            progress.Finish();
            PrintError(error);
            CloseHeadlessSession(session);
            return kLabExitBadInput;
        }
    }
    const double seconds = static_cast<double>(SteadyNowNs() - start) / 1e9;
    progress.Finish();
    const std::string digest = BossDigestHex(HostSessionDigest(session));
    const std::string imageProblems = HostSessionImageProblems(session);
    const std::vector<WatchValue> watched = watching ? ReadWatchList(session, watches) : std::vector<WatchValue>{};
    Heatmap heatmap;
    const bool heatmapTaken = !options.heatmapPath.empty() && TakeHostSessionHeatmap(session, &heatmap);
    CloseHeadlessSession(session);
    if (!options.heatmapPath.empty() && (!heatmapTaken || !WriteHeatmapPng(heatmap, options.heatmapPath, &error))) {
        if (!heatmapTaken) error = options.heatmapPath + ": the heatmap could not be taken from the plug-in host";
        if (clip != nullptr) AbandonClip(clip);
        PrintError(error);
        return kLabExitBadInput;
    }
    if (clip != nullptr && !FinishClip(clip, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    if (!csv.Finish(&error)) {
        PrintError(error);
        return kLabExitBadInput;
    }
    if (recording && !WriteRecording(options.recordPath, out, &error)) {
        PrintError(error);
        return kLabExitBadInput;
    }

    const TimeSummary update = stats.updateUs.Summary();
    const TimeSummary updateShot = stats.updateShotUs.Summary();
    const double fps = seconds > 0 ? frames / seconds : 0.0;
    if (options.json) {
        nlohmann::json result = {
            {"boss", options.bossPath},
            {"digest", digest},
            {"frames", frames},
            {"drawn", options.draw},
            {"wall_seconds", seconds},
            {"frames_per_second", fps},
            {"dll_update_us", TimesJson(update)},
            {"dll_update_shot_us", TimesJson(updateShot)},
            {"most_boss_shots", stats.mostBossShots},
            {"most_boss_shots_frame", stats.mostBossShotsFrame},
            {"hits_on_boss", stats.hitsOnBoss},
            {"hits_on_player", stats.hitsOnPlayer},
            {"null_shot_frames", stats.nullShotFrames},
            {"image_problems", imageProblems.empty() ? nlohmann::json(nullptr) : nlohmann::json(imageProblems)},
        };
        if (recording) {
            result["recording"] = options.recordPath;
            result["checkpoints"] = out.checkpoints.size();
        }
        if (watching) result["watch"] = WatchJson(watches, watched);
        if (clipping) {
            result["clip"] = {{"path", options.clipPath}, {"from", options.clipFrom}, {"to", clipTo},
                              {"scale", options.clipScale}};
        }
        if (!options.heatmapPath.empty()) result["heatmap"] = options.heatmapPath;
        std::printf("%s\n", result.dump(2).c_str());
        return kLabExitOk;
    }
    std::printf("boss            %s (%s)\n", options.bossPath.c_str(), digest.c_str());
    std::printf("frames          %d in %.3f s: %.0f frames/s, %s\n", frames, seconds, fps,
                options.draw ? "drawn" : "not drawn");
    std::printf("DLL_Update      median %.1f us, p99 %.1f us, max %.1f us\n", update.medianUs,
                update.p99Us, update.maxUs);
    std::printf("DLL_UpdateShot  median %.1f us, p99 %.1f us, max %.1f us\n", updateShot.medianUs,
                updateShot.p99Us, updateShot.maxUs);
    std::printf("boss shots      at most %d in play (frame %d)\n", stats.mostBossShots,
                stats.mostBossShotsFrame);
    std::printf("hits            %ld on the boss, %ld on the player\n", stats.hitsOnBoss,
                stats.hitsOnPlayer);
    if (!imageProblems.empty()) std::printf("images          %s\n", imageProblems.c_str());
    if (stats.nullShotFrames > 0) {
        std::printf("null shots      in %d frames (shots null with shotCount %d), taken as none\n",
                    stats.nullShotFrames, stats.nullShotCount);
    }
    if (recording) {
        std::printf("recording       %s (%zu checkpoints)\n", options.recordPath.c_str(),
                    out.checkpoints.size());
    }
    if (clipping) {
        std::printf("clip            %s (frames %d to %d, x%d)\n", options.clipPath.c_str(), options.clipFrom, clipTo,
                    options.clipScale);
    }
    if (!options.heatmapPath.empty()) std::printf("heatmap         %s\n", options.heatmapPath.c_str());
    for (std::size_t i = 0; i < watched.size(); ++i) {
        std::printf("watch           %s = %s\n", watches.names[i].c_str(), watched[i].text.c_str());
    }
    return kLabExitOk;
}
