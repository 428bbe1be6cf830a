#include "lab/workbench/lab_practice.h"

#include <chrono>
#include <filesystem>

#include "lab/session/host_session.h"
#include "lab/wire/protocol.h"
#include "lab/workbench/clip_range.h"
#include "lab/workbench/lab_controller.h"
#include "sim/entity.h"
#include "sim/simulation.h"

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The session's input to A, and the fight back there: the attempt that
// follows is live.
bool GoBackToA(LabController* lab) {
    LabPractice& p = lab->practice;
    std::vector<std::uint8_t> input = HostSessionInput(lab->session);
    input.resize(static_cast<std::size_t>(p.from), 0);
    SetHostSessionInput(lab->session, input);
    p.returning = true;
    p.returnStartS = SteadySeconds();
    if (!SeekLab(lab, p.from)) {
        p.returning = false;
        return false;
    }
    return true;
}

// The attempt as a recording: the session's input and the checkpoints it
// knows, as an autosave writes them.
Recording AttemptRecording(const LabController* lab, int endFrame) {
    Recording recording;
    recording.labVersion = VELDRAKE_VERSION;
    recording.bossName = std::filesystem::path(lab->bossPath).filename().string();
    recording.bossDigest = HostSessionDigest(lab->session);
    recording.input = HostSessionInput(lab->session);
    recording.input.resize(static_cast<std::size_t>(endFrame), 0);
    std::vector<std::uint32_t> frames;
    std::vector<StateHashes> hashes;
    recording.checkedFrames = HostSessionKnownCheckpoints(lab->session, recording.checkpointInterval, &frames, &hashes);
    if (recording.checkedFrames > recording.input.size()) recording.checkedFrames = kAllFramesChecked;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] <= static_cast<std::uint32_t>(endFrame)) recording.checkpoints.push_back({frames[i], hashes[i]});
    }
    return recording;
}

}  // namespace

bool StartLabPractice(LabController* lab) {
    if (LabBusy(lab) || lab->practice.active) return false;
    if (lab->clipRange.in < 0 || lab->clipRange.out < 0) {
        SetLabNotice(lab, "practice needs both marks: set A and B with I and O on the timeline", true);
        return false;
    }
    const ClipFrames frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    if (frames.last <= frames.first) {
        SetLabNotice(lab, "practice needs B after A", true);
        return false;
    }
    LabPractice& p = lab->practice;
    p.active = true;
    p.from = frames.first;
    p.to = frames.last;
    p.sessionInput = HostSessionInput(lab->session);
    p.sessionUnsaved = lab->unsaved;
    KeepHostSessionSnapshot(lab->session, p.from);
    if (!GoBackToA(lab)) {
        p.active = false;
        KeepHostSessionSnapshot(lab->session, -1);
        return false;
    }
    SetPaused(&lab->time, false);
    SetLabNotice(lab, "practice: frames " + std::to_string(p.from) + " to " + std::to_string(p.to) +
                          "; a hit or reaching B starts again at A",
                 false);
    return true;
}

bool StopLabPractice(LabController* lab) {
    LabPractice& p = lab->practice;
    if (!p.active || LabBusy(lab)) return false;
    p.active = false;
    p.returning = false;
    KeepHostSessionSnapshot(lab->session, -1);
    SetHostSessionInput(lab->session, p.sessionInput);
    lab->unsaved = p.sessionUnsaved;
    SetPaused(&lab->time, true);
    return SeekLab(lab, std::min(p.from, static_cast<int>(p.sessionInput.size())));
}

bool LabPracticing(const LabController* lab) { return lab->practice.active; }

void PlanLabPracticePass(const LabController* lab, int frame, int* steps, std::uint32_t* stopFlags) {
    const LabPractice& p = lab->practice;
    if (!p.active) return;
    *steps = std::max(0, std::min(*steps, p.to - frame));
    *stopFlags |= kRunStopOnPlayerHit;
}

bool EndLabPracticePass(LabController* lab, bool hitOnPlayer) {
    LabPractice& p = lab->practice;
    const int frame = LabFrame(lab);
    if (!p.active || p.returning || frame <= p.from) return false;
    const bool cleared = !hitOnPlayer && frame >= p.to;
    if (!hitOnPlayer && !cleared) return false;
    ++p.attempts;
    if (cleared) ++p.clears;
    if (hitOnPlayer) {
        const HitBox box = GetHitBox(SimulationPlayer(LabSimulation(lab)));
        p.hits.push_back(PracticeHit{p.attempts, frame, MilliToPixel(box.left + (box.right - box.left) / 2),
                                     MilliToPixel(box.top + (box.bottom - box.top) / 2)});
    }
    p.tries.push_back(PracticeAttempt{frame, cleared, AttemptRecording(lab, frame)});
    char text[160];
    std::snprintf(text, sizeof text, "attempt %d: %s at frame %d; %d of %d cleared", p.attempts,
                  cleared ? "cleared" : "hit", frame, p.clears, p.attempts);
    SetLabNotice(lab, text, false);
    GoBackToA(lab);
    return true;
}

void DoneLabPracticeReturn(LabController* lab) {
    LabPractice& p = lab->practice;
    if (!p.returning) return;
    p.returning = false;
    p.lastReturnMs = (SteadySeconds() - p.returnStartS) * 1000.0;
}

bool SaveLabPracticeAttempt(const LabController* lab, int attempt, const std::string& path, std::string* error) {
    const LabPractice& p = lab->practice;
    if (attempt < 1 || attempt > static_cast<int>(p.tries.size())) {
        *error = "no attempt " + std::to_string(attempt);
        return false;
    }
    return WriteRecording(path, p.tries[static_cast<std::size_t>(attempt - 1)].recording, error);
}

std::string LabPracticeAttemptPath(const LabController* lab, int attempt) {
    const std::filesystem::path boss(lab->bossPath);
    const std::string name = boss.extension() == ".so" ? boss.stem().string() : boss.filename().string();
    return (boss.parent_path() / (name + ".practice-" + std::to_string(attempt) + ".vrec")).string();
}

void ForgetLabPractice(LabController* lab) {
    if (lab->practice.active) KeepHostSessionSnapshot(lab->session, -1);
    lab->practice = LabPractice{};
}
