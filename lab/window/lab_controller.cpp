#include "lab/window/lab_controller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "lab/engine/boss_library.h"
#include "lab/engine/recording.h"
#include "lab/engine/session.h"
#include "lab/engine/state_snapshot.h"
#include "lab/window/timeline.h"
#include "sim/simulation.h"

namespace {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ClearGraphs(LabController* lab) {
    for (GraphSeries& series : lab->graphs) ClearGraph(&series);
}

// After a jump the per-export timings of the frames before it are gone, but
// the session keeps the hits of every frame it ran: the hit graph is refilled
// so it still shows the last 10 s, and the timeline's marks up to here.
void MarkSessionHits(LabController* lab) {
    const auto& hits = SessionHits(lab->session);
    if (lab->hitMarks.size() < hits.size()) lab->hitMarks.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        lab->hitMarks[i] = static_cast<std::uint16_t>(std::min(hits[i].onBoss + hits[i].onPlayer, 0xFFFF));
    }
}

void RefillAfterJump(LabController* lab) {
    ClearGraphs(lab);
    MarkSessionHits(lab);
    const auto& hits = SessionHits(lab->session);
    const int frames = static_cast<int>(hits.size());
    for (int i = std::max(0, frames - kGraphFrames); i < frames; ++i) {
        const SessionFrameHits& h = hits[static_cast<std::size_t>(i)];
        PushGraph(&lab->graphs[kGraphHits], static_cast<float>(h.onBoss + h.onPlayer));
    }
}

// An hour of frames: the marks grow into this room without allocating.
constexpr std::size_t kReservedMarks = 60u * 60u * 59u;

void MarkHits(LabController* lab, const SessionFrameStats& stats) {
    const std::size_t frame = static_cast<std::size_t>(SessionFrame(lab->session));
    const auto hits = static_cast<std::uint16_t>(std::min(stats.hitsOnBoss + stats.hitsOnPlayer, 0xFFFF));
    if (lab->hitMarks.size() < frame) lab->hitMarks.resize(frame);
    lab->hitMarks[frame - 1] = hits;
}

void PushFrameStats(LabController* lab) {
    const SessionFrameStats& stats = SessionLastFrameStats(lab->session);
    MarkHits(lab, stats);
    PushGraph(&lab->graphs[kGraphUpdateUs], static_cast<float>(stats.updateUs));
    PushGraph(&lab->graphs[kGraphUpdateShotUs], static_cast<float>(stats.updateShotUs));
    PushGraph(&lab->graphs[kGraphBossShots], static_cast<float>(stats.bossShots));
    PushGraph(&lab->graphs[kGraphPlayerShots], static_cast<float>(stats.playerShots));
    PushGraph(&lab->graphs[kGraphHits], static_cast<float>(stats.hitsOnBoss + stats.hitsOnPlayer));
}

// The plug-in (and with it the shot arrays) may be new: size the inspector's
// and the layer's lists to it. Runs between passes, never inside one.
void AfterNewFrame(LabController* lab) {
    const Simulation* simulation = SessionSimulation(lab->session);
    PrepareRecordWatch(&lab->watch, simulation);
    PrepareHitBoxLayer(&lab->layer, simulation);
    CollectHitBoxes(&lab->layer, simulation);
    ++lab->frameVersion;
}

bool Autosave(LabController* lab, std::string* written, std::string* error) {
    written->clear();
    if (!lab->unsaved || SessionInput(lab->session).empty()) return true;
    const std::string path = LabAutosavePath(lab->bossPath);
    if (!SaveLabRecording(lab, path)) {
        *error = lab->notice.text;
        return false;
    }
    *written = path;
    return true;
}

}  // namespace

namespace {
// The boss file's path without its extensions: /a/libQuorvane.so -> /a/libQuorvane.
std::string BossStem(const std::string& bossPath) {
    const std::size_t slash = bossPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = bossPath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart) dot = bossPath.size();
    return bossPath.substr(0, dot);
}
}  // namespace

std::string LabRecordingPath(const std::string& bossPath) { return BossStem(bossPath) + ".vrec"; }

std::string LabAutosavePath(const std::string& bossPath) { return BossStem(bossPath) + ".autosave.vrec"; }

void SetLabNotice(LabController* lab, std::string_view text, bool error) {
    lab->notice.text.assign(text);
    lab->notice.error = error;
    lab->notice.shownAtS = NowSeconds();
}

int LabFrame(const LabController* lab) { return SessionFrame(lab->session); }

int LabRecordedFrames(const LabController* lab) {
    return static_cast<int>(SessionInput(lab->session).size());
}

bool OpenLab(LabController* lab, const std::string& bossPath, std::string* error) {
    lab->session = SessionOpen(bossPath, error);
    if (lab->session == nullptr) return false;
    lab->bossPath = bossPath;
    lab->time = MakeTimeControl();
    lab->showLayer = true;
    lab->colourBoxes = false;
    lab->showHelp = false;
    lab->shotsInPlayOnly = true;
    lab->selectedSide = -1;
    lab->selectedShot = -1;
    lab->unsaved = false;
    lab->droppedFrames = 0;
    lab->droppedAtFrame = -1;
    lab->frameVersion = 0;
    lab->fileWatch = MakeBossFileWatch(ReadFileStamp(bossPath.c_str()));
    lab->hitMarks.clear();
    lab->hitMarks.reserve(kReservedMarks);
    lab->notice.text.reserve(1024);
    ClearGraphs(lab);
    if (!SessionSeek(lab->session, 0, error)) {
        SessionClose(lab->session);
        lab->session = nullptr;
        return false;
    }
    AfterNewFrame(lab);
    return true;
}

bool CloseLab(LabController* lab, std::string* autosaved, std::string* error) {
    autosaved->clear();
    error->clear();
    if (lab->session == nullptr) return true;
    const bool saved = Autosave(lab, autosaved, error);
    SessionClose(lab->session);
    lab->session = nullptr;
    return saved;
}

int RunLabPass(LabController* lab, std::uint8_t livePad) {
    const int steps = PlanPass(&lab->time).steps;
    for (int i = 0; i < steps; ++i) {
        const bool last = i == steps - 1;
        // The inspector marks what the frame on screen changed: remember
        // the records as they are right before it.
        if (last) RememberRecords(&lab->watch, SessionSimulation(lab->session));
        const int frame = SessionFrame(lab->session);
        const int recorded = LabRecordedFrames(lab);
        if (frame < recorded && (livePad & 0x3F) == 0) {
            SessionStepRecorded(lab->session, last);
        } else {
            if (frame < recorded) {
                lab->droppedFrames = recorded - frame;
                lab->droppedAtFrame = frame;
                char text[128];
                std::snprintf(text, sizeof text,
                              "live input took over at frame %d: %d recorded frames dropped",
                              frame, lab->droppedFrames);
                SetLabNotice(lab, text, false);
                lab->hitMarks.resize(static_cast<std::size_t>(frame));
            }
            SessionStep(lab->session, livePad, last);
            lab->unsaved = true;
        }
        PushFrameStats(lab);
    }
    if (steps > 0) {
        CollectHitBoxes(&lab->layer, SessionSimulation(lab->session));
        ++lab->frameVersion;
    }
    return steps;
}

bool SeekLab(LabController* lab, int frame) {
    std::string error;
    if (!SessionSeek(lab->session, frame, &error)) {
        SetLabNotice(lab, "cannot go to frame " + std::to_string(frame) + ": " + error, true);
        return false;
    }
    AfterNewFrame(lab);
    ForgetRecords(&lab->watch);
    RefillAfterJump(lab);
    return true;
}

bool StepBackLab(LabController* lab) {
    SetPaused(&lab->time, true);
    const int frame = LabFrame(lab);
    if (frame == 0) return true;
    return SeekLab(lab, TimelineTarget(TimelineMove::BackOne, frame, LabRecordedFrames(lab)));
}

bool JumpLab(LabController* lab, int framesBy) {
    SetPaused(&lab->time, true);
    const int frame = LabFrame(lab);
    const int target = std::clamp(frame + framesBy, 0, LabRecordedFrames(lab));
    if (target == frame) return true;
    return SeekLab(lab, target);
}

bool RestartLab(LabController* lab) {
    std::string autosaved;
    std::string error;
    if (!Autosave(lab, &autosaved, &error)) {
        // Keep the input rather than lose it: the author can save elsewhere.
        SetLabNotice(lab, "not restarted, the session could not be autosaved: " + error, true);
        return false;
    }
    if (!SessionRestart(lab->session, &error) || !SessionSeek(lab->session, 0, &error)) {
        SetLabNotice(lab, "restart failed: " + error, true);
        return false;
    }
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->hitMarks.clear();
    AfterNewFrame(lab);
    ForgetRecords(&lab->watch);
    ClearGraphs(lab);
    SetLabNotice(lab, autosaved.empty() ? "restarted with a fresh plug-in"
                                        : "restarted; the last session was autosaved to " + autosaved,
                 false);
    return true;
}

bool ReloadLab(LabController* lab) {
    const FileStamp stamp = ReadFileStamp(lab->bossPath.c_str());
    SessionReloadReport report{};
    std::string error;
    if (!SessionReload(lab->session, &report, &error)) {
        MarkBossRejected(&lab->fileWatch, stamp);
        SetLabNotice(lab, "reload failed, the running build stays: " + error, true);
        return false;
    }
    MarkBossReloaded(&lab->fileWatch, stamp);
    // The new build may hit elsewhere in the frames ahead.
    lab->hitMarks.resize(std::min(lab->hitMarks.size(), static_cast<std::size_t>(LabFrame(lab))));
    AfterNewFrame(lab);
    ForgetRecords(&lab->watch);
    char text[160];
    std::snprintf(text, sizeof text, "reloaded %s in %.0f ms, %d frames re-run",
                  lab->bossPath.c_str(), report.milliseconds, report.framesRerun);
    SetLabNotice(lab, text, false);
    return true;
}

void WatchBossFile(LabController* lab, int elapsedMs) {
    const FileStamp now = ReadFileStamp(lab->bossPath.c_str());
    if (PollBossFile(&lab->fileWatch, now, elapsedMs) == WatchVerdict::Reload) ReloadLab(lab);
}

namespace {

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The recording of the session's whole input: a fresh plug-in replays it
// once to take the checkpoints, then the session comes back to its frame.
bool BuildRecording(LabController* lab, Recording* recording, std::string* error) {
    LabSession* session = lab->session;
    const int back = SessionFrame(session);
    recording->labVersion = VELDRAKE_VERSION;
    recording->bossName = FileName(lab->bossPath);
    recording->bossDigest = SessionBossLibrary(session)->digest;
    recording->input = SessionInput(session);
    if (!SessionSeek(session, 0, error)) return false;
    StateSnapshot snapshot;
    const auto frames = static_cast<std::uint32_t>(recording->input.size());
    for (std::uint32_t checkpoint : CheckpointFrames(frames, recording->checkpointInterval)) {
        while (static_cast<std::uint32_t>(SessionFrame(session)) < checkpoint) {
            SessionStepRecorded(session, false);
        }
        TakeSnapshot(SessionSimulation(session), &snapshot);
        RecordingAddCheckpoint(recording, checkpoint, snapshot);
    }
    return SessionSeek(session, back, error);
}

}  // namespace

bool SaveLabRecording(LabController* lab, const std::string& path) {
    Recording recording;
    std::string error;
    const bool built = BuildRecording(lab, &recording, &error);
    // Whatever happened, the frame on screen was drawn anew.
    AfterNewFrame(lab);
    ForgetRecords(&lab->watch);
    if (!built || !WriteRecording(path, recording, &error)) {
        SetLabNotice(lab, "not saved: " + error, true);
        return false;
    }
    lab->unsaved = false;
    lab->recordingPath = path;
    SetLabNotice(lab, "saved " + std::to_string(recording.input.size()) + " frames to " + path, false);
    return true;
}

bool OpenLabRecording(LabController* lab, const std::string& path) {
    Recording recording;
    std::string error;
    if (!ReadRecording(path, &recording, &error)) {
        SetLabNotice(lab, error, true);
        return false;
    }
    // The live input of the session it replaces is not lost.
    std::string autosaved;
    if (!Autosave(lab, &autosaved, &error)) {
        SetLabNotice(lab, "not opened, the session could not be autosaved first: " + error, true);
        return false;
    }
    // A fresh plug-in at frame 0 takes the recorded input; running it once
    // to the end marks its hits on the timeline.
    const int frames = static_cast<int>(recording.input.size());
    if (!SessionSeek(lab->session, 0, &error) ||
        !SessionSetInput(lab->session, recording.input, &error) ||
        !SessionSeek(lab->session, frames, &error)) {
        SetLabNotice(lab, "cannot open " + path + ": " + error, true);
        AfterNewFrame(lab);
        return false;
    }
    lab->hitMarks.clear();
    MarkSessionHits(lab);
    if (!SeekLab(lab, 0)) return false;
    SetPaused(&lab->time, true);
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->recordingPath = path;
    std::string text = "opened " + path + ": " + std::to_string(frames) + " frames, paused at frame 0";
    if (!(recording.bossDigest == SessionBossLibrary(lab->session)->digest)) {
        text += " (recorded with another build of " + recording.bossName + ")";
    }
    SetLabNotice(lab, text, false);
    return true;
}
