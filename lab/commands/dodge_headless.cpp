#include "lab/commands/dodge_headless.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "kit/kit.h"
#include "lab/commands/headless.h"
#include "lab/commands/lab_exit.h"
#include "lab/commands/session_setup.h"
#include "lab/media/png_write.h"

namespace {

// How often the progress line and the stop signals are looked at.
constexpr int kDodgeSliceMs = 100;

struct Listening {
    Recording* recording;
    std::uint32_t firstFrame;  // checkpoints of earlier frames are not this run's to add
    std::uint32_t lastFrame;   // the recording's last frame: its checkpoint goes in whatever its number
    std::uint32_t interval;
    std::vector<int> hitsOnPlayer;  // of the frames run, from firstFrame on
    StateValues snapshot;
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
    StateValuesFromWire(checkpoint.groupSizes, values, &l->snapshot);
    AddRecordingCheckpoint(l->recording, frame, l->snapshot);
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
        if (p.horizon > 0 || std::string(p.phase) == "looking ahead") {
            std::printf("\r\033[K%s: look-ahead %d, frame %d/%d, %d copies, %.0f s", p.phase, p.horizon, p.frame,
                        p.goalFrame, p.forks, p.seconds);
        } else {
            std::printf("\r\033[K%s: frame %d/%d, %d nodes, %d copies, %.0f s", p.phase, p.frame, p.goalFrame,
                        p.nodes, p.forks, p.seconds);
        }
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

std::vector<std::uint32_t> Playfield(const std::uint32_t* screen) {
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(kPlayfieldPixelsWide * kPlayfieldPixelsHigh));
    for (int y = 0; y < kPlayfieldPixelsHigh; ++y) {
        const std::uint32_t* row = screen + (kPlayfieldTop / 1000 + y) * kKitScreenWidth + kPlayfieldLeft / 1000;
        out.insert(out.end(), row, row + kPlayfieldPixelsWide);
    }
    return out;
}

}  // namespace

Recording DodgeRecording(const HostSession* session, const std::string& bossPath) {
    Recording out;
    out.labVersion = VELDRAKE_VERSION;
    out.bossName = std::filesystem::path(bossPath).filename().string();
    out.bossDigest = HostSessionDigest(session);
    out.checkpointInterval = kDefaultCheckpointInterval;
    return out;
}

bool PlayDodgePrefix(HostSession* session, const std::vector<std::uint8_t>& prefix, Recording* out, int* status) {
    if (prefix.empty()) return true;
    SetHostSessionInput(session, prefix);
    Listening listening{out, 0, static_cast<std::uint32_t>(prefix.size()) + 1, kDefaultCheckpointInterval, {}, {}};
    return Advance(session, static_cast<int>(prefix.size()), true, &listening, status);
}

bool RunDodgeHeadless(HostSession* session, const DodgeRequest& request, DodgeAnswer* answer, int* status) {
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
            PrintError(std::string("stopped by ") + StopSignalName(signal) + " while " + DodgeProgressOf(run).phase);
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

bool ReplayDodgePath(HostSession* session, const std::vector<std::uint8_t>& prefix, const DodgeAnswer& answer,
                     int drawFrame, const DodgePicture& picture, Recording* out, std::vector<std::uint32_t>* playfield,
                     int* status) {
    // The answer's path, played from frame 0 by the session itself: the
    // recording's checkpoints, the hits to hold the answer to, and the
    // frame to draw.
    std::vector<std::uint8_t> input = prefix;
    input.insert(input.end(), answer.path.begin(), answer.path.end());
    out->input = input;
    SetHostSessionInput(session, input);
    const int at = static_cast<int>(prefix.size());
    const auto end = static_cast<std::uint32_t>(input.size());
    Listening rest{out, static_cast<std::uint32_t>(at) + 1, end, kDefaultCheckpointInterval, {}, {}};
    playfield->clear();
    if (drawFrame > at && drawFrame <= static_cast<int>(end)) {
        if (!Advance(session, drawFrame, true, &rest, status)) return false;
        std::vector<std::uint32_t> screen(HostSessionPixels(session),
                                          HostSessionPixels(session) + kKitScreenWidth * kKitScreenHeight);
        DrawDodgePicture(picture, screen.data(), kKitScreenWidth, kKitScreenHeight);
        *playfield = Playfield(screen.data());
    }
    if (HostSessionFrame(session) < static_cast<int>(end) && !Advance(session, static_cast<int>(end), false, &rest, status)) {
        return false;
    }
    int firstHit = -1;
    for (std::size_t i = 0; i < rest.hitsOnPlayer.size() && firstHit < 0; ++i) {
        if (rest.hitsOnPlayer[i] > 0) firstHit = at + 1 + static_cast<int>(i);
    }
    if (firstHit != answer.firstUnavoidableFrame) {
        PrintError("the boss did not repeat itself: the answer's path replayed from frame 0 gave another fight (" +
                   std::string(firstHit < 0 ? "no hit" : "a hit at frame " + std::to_string(firstHit)) +
                   "); veldrake-lab check names what differs");
        *status = kLabExitDiffers;
        return false;
    }
    return true;
}

bool WritePlayfieldPng(const std::string& path, const std::vector<std::uint32_t>& playfield) {
    return WritePng(path, kPlayfieldPixelsWide, kPlayfieldPixelsHigh, playfield.data(), false);
}
