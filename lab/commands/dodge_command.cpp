// `dodge`: is there an input that gets the player through the next frames
// of a fight without a hit, and if not, from which frame is one unavoidable?
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/kit.h"
#include "lab/commands/commands.h"
#include "lab/commands/dodge_report.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/session_setup.h"
#include "lab/dodge/dodge.h"
#include "lab/engine/recording.h"
#include "lab/media/png_write.h"
#include "lab/session/host_session.h"

namespace {

// How often the progress line and the stop signals are looked at.
constexpr int kDodgeSliceMs = 100;

struct Listening {
    Recording* recording;
    std::uint32_t firstFrame;  // checkpoints of earlier frames are not this run's to add
    std::uint32_t lastFrame;   // the recording's last frame: its checkpoint goes in whatever its number
    std::uint32_t interval;
    std::vector<int> hitsOnPlayer;  // of the frames run, from firstFrame on
    StateValues values;
};

void OnFrame(void* context, int frameIndex, const FrameStats& stats) {
    auto* l = static_cast<Listening*>(context);
    if (frameIndex + 1 >= static_cast<int>(l->firstFrame)) l->hitsOnPlayer.push_back(stats.hitsOnPlayer);
}

void OnCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* l = static_cast<Listening*>(context);
    const auto frame = static_cast<std::uint32_t>(checkpoint.hashes.frame);
    if (checkpoint.valueCount == 0 || frame < l->firstFrame) return;
    // The frames `run --record` keeps: multiples of the interval and the last.
    if (frame % l->interval != 0 && frame != l->lastFrame) return;
    if (!l->recording->checkpoints.empty() && l->recording->checkpoints.back().frame >= frame) return;
    StateValuesFromWire(checkpoint.groupSizes, values, &l->values);
    AddRecordingCheckpoint(l->recording, frame, l->values);
}

// Runs the session's input to `target`, keeping the checkpoints of frames
// from `firstFrame` in the recording and the hits of the frames after it.
bool Advance(HostSession* session, int target, bool draw, Listening* listening, int* status) {
    HostAdvance advance;
    advance.draw = draw;
    advance.values = true;
    advance.checkpointAtEnd = true;
    advance.listener = HostRunListener{listening, OnFrame, OnCheckpoint};
    return StartHostAdvance(session, target, advance) && FinishHeadless(session, status);
}

class DodgeProgressLine {
public:
    DodgeProgressLine() : terminal_(isatty(STDOUT_FILENO) != 0), nextNs_(SteadyNowNs() + 1'000'000'000) {}
    ~DodgeProgressLine() { Finish(); }
    void Update(const DodgeProgress& p) {
        if (!terminal_ || SteadyNowNs() < nextNs_) return;
        nextNs_ = SteadyNowNs() + 200'000'000;
        shown_ = true;
        std::printf("\r\033[K%s: frame %d/%d, %d nodes, %d copies, %.0f s", p.phase, p.frame, p.goalFrame, p.nodes,
                    p.forks, p.seconds);
        std::fflush(stdout);
    }
    void Finish() {
        if (!shown_) return;
        shown_ = false;
        std::printf("\r\033[K");
        std::fflush(stdout);
    }

private:
    bool terminal_;
    bool shown_ = false;
    std::int64_t nextNs_;
};

constexpr int kPlayfieldPixelsWide = (kPlayfieldRight - kPlayfieldLeft) / 1000;
constexpr int kPlayfieldPixelsHigh = (kPlayfieldBottom - kPlayfieldTop) / 1000;

// The picture is the playfield alone: the panels beside it say nothing about
// the shots, and their frame-rate readout would make two runs' files differ.
std::vector<std::uint32_t> Playfield(const std::vector<std::uint32_t>& screen) {
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(kPlayfieldPixelsWide * kPlayfieldPixelsHigh));
    for (int y = 0; y < kPlayfieldPixelsHigh; ++y) {
        const auto row = static_cast<std::size_t>((kPlayfieldTop / 1000 + y) * kKitScreenWidth + kPlayfieldLeft / 1000);
        out.insert(out.end(), screen.begin() + static_cast<long>(row),
                   screen.begin() + static_cast<long>(row) + kPlayfieldPixelsWide);
    }
    return out;
}

// Runs the dodge to its end. False with *status set when it did not answer.
bool Dodge(HostSession* session, const DodgeRequest& request, DodgeAnswer* answer, int* status) {
    std::string error;
    DodgeRun* run = StartDodge(session, request, &error);
    if (run == nullptr) {
        PrintError(error);
        *status = kLabExitCrashed;
        return false;
    }
    DodgeProgressLine progress;
    DodgeStatus state = DodgeStatus::kWorking;
    while (state == DodgeStatus::kWorking) {
        if (const int signal = StopSignal()) {
            progress.Finish();
            PrintError(std::string("stopped by ") + StopSignalName(signal) + " while " +
                       DodgeProgressOf(run).phase);
            EndDodge(run);
            *status = 128 + signal;
            return false;
        }
        state = StepDodge(run, kDodgeSliceMs);
        progress.Update(DodgeProgressOf(run));
    }
    progress.Finish();
    if (state == DodgeStatus::kFailed) {
        const HostFailure& failure = DodgeFailureOf(run);
        if (failure.kind != HostFailureKind::kNone) {
            PrintFailure(failure);
            *status = kLabExitCrashed;
        } else {
            PrintError(DodgeErrorOf(run));
            *status = kLabExitDiffers;
        }
        EndDodge(run);
        return false;
    }
    *answer = DodgeAnswerOf(run);
    EndDodge(run);
    return true;
}

}  // namespace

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
    const std::string recordingPath = DodgeRecordingPath(options.bossPath, options.outPath);
    // Said before the work, not after it: the folder the answer goes to.
    const std::filesystem::path folder = std::filesystem::path(recordingPath).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        PrintError(folder.string() + ": no such folder for " + std::filesystem::path(recordingPath).filename().string());
        return kLabExitBadInput;
    }

    HostSessionOptions hostOptions;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.checkpointInterval = static_cast<int>(kDefaultCheckpointInterval);
    hostOptions.interrupted = StopSignal;
    int status = kLabExitOk;
    HostSession* session = OpenHeadlessSession(options.bossPath, hostOptions, &status);
    if (!session) return status;

    Recording out;
    out.labVersion = VELDRAKE_VERSION;
    out.bossName = std::filesystem::path(options.bossPath).filename().string();
    out.bossDigest = HostSessionDigest(session);
    out.checkpointInterval = kDefaultCheckpointInterval;
    const int at = static_cast<int>(from.input.size());
    if (at > 0) {
        if (!options.json && !(from.bossDigest == out.bossDigest)) {
            std::printf("note: the boss file differs from the one %s was recorded with; starting at its frame %d anyway\n",
                        options.fromPath.c_str(), at);
        }
        SetHostSessionInput(session, from.input);
        Listening prefix{&out, 0, static_cast<std::uint32_t>(at) + 1, kDefaultCheckpointInterval, {}, {}};
        if (!Advance(session, at, true, &prefix, &status)) {
            CloseHeadlessSession(session);
            return status;
        }
    }

    DodgeRequest request;
    request.frames = options.frames;
    request.fire = options.fire;
    request.budgetSeconds = options.budgetSeconds;
    DodgeAnswer answer;
    if (!Dodge(session, request, &answer, &status)) {
        CloseHeadlessSession(session);
        return status;
    }

    // The answer's path, played from frame 0 by the session itself: the
    // recording's checkpoints, the hits to hold the answer to, and the
    // frame of the hit drawn for the picture.
    std::vector<std::uint8_t> input = from.input;
    input.insert(input.end(), answer.path.begin(), answer.path.end());
    out.input = input;
    SetHostSessionInput(session, input);
    const auto end = static_cast<std::uint32_t>(input.size());
    Listening rest{&out, static_cast<std::uint32_t>(at) + 1, end, kDefaultCheckpointInterval, {}, {}};
    if (!Advance(session, static_cast<int>(end), !answer.dodgeable, &rest, &status)) {
        CloseHeadlessSession(session);
        return status;
    }
    int firstHit = -1;
    for (std::size_t i = 0; i < rest.hitsOnPlayer.size() && firstHit < 0; ++i) {
        if (rest.hitsOnPlayer[i] > 0) firstHit = at + 1 + static_cast<int>(i);
    }
    if (firstHit != answer.firstUnavoidableFrame) {
        CloseHeadlessSession(session);
        PrintError("the boss did not repeat itself: the answer's path replayed from frame 0 gave another fight (" +
                   std::string(firstHit < 0 ? "no hit" : "a hit at frame " + std::to_string(firstHit)) +
                   "); veldrake-lab check names what differs");
        return kLabExitDiffers;
    }

    DodgeReport report{options.bossPath, BossDigestHex(out.bossDigest), options.fire, options.budgetSeconds,
                       options.fromPath, recordingPath, ""};
    if (!answer.dodgeable) {
        std::vector<std::uint32_t> screen(HostSessionPixels(session),
                                          HostSessionPixels(session) + kKitScreenWidth * kKitScreenHeight);
        DrawDodgePicture(answer.picture, screen.data(), kKitScreenWidth, kKitScreenHeight);
        const std::vector<std::uint32_t> playfield = Playfield(screen);
        report.picturePath = DodgePicturePath(recordingPath);
        if (!WritePng(report.picturePath, kPlayfieldPixelsWide, kPlayfieldPixelsHigh, playfield.data(), false)) {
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
    const std::string text = options.json ? DodgeJson(answer, report) : DodgeText(answer, report);
    std::fputs(text.c_str(), stdout);
    return answer.dodgeable ? kLabExitOk : kLabExitDiffers;
}
