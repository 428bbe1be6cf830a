#include "lab/workbench/lab_controller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "lab/engine/printable_name.h"
#include "lab/engine/recording.h"
#include "lab/engine/state_values.h"
#include "lab/session/host_session.h"
#include "lab/workbench/autosave.h"
#include "lab/workbench/clip_export.h"
#include "lab/workbench/heat_layer.h"
#include "lab/workbench/timeline.h"
#include "sim/simulation.h"

namespace {

// Snapshots every 5 s near the frame worked on.
constexpr int kSnapshotSpacing = 295;
// An autosave at least this often while new input comes in.
constexpr double kAutosaveEverySeconds = 10.0;

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ClearGraphs(LabController* lab) {
    for (GraphSeries& series : lab->graphs) ClearGraph(&series);
}

// After a jump the per-export timings of the frames before it are gone, but
// the session keeps the hits of every frame it ran: the hit graph is refilled
// so it still shows the last 10 s.
void RefillAfterJump(LabController* lab) {
    ClearGraphs(lab);
    const auto& hits = HostSessionHits(lab->session);
    const int frames = std::min(static_cast<int>(hits.size()), LabFrame(lab));
    for (int i = std::max(0, frames - kGraphFrames); i < frames; ++i) {
        const FrameHits& h = hits[static_cast<std::size_t>(i)];
        PushGraph(&lab->graphs[kGraphHits], static_cast<float>(h.onBoss + h.onPlayer));
    }
}

// The figures of each frame a pass ran, as the host sends them.
void OnPassFrame(void* context, int, const FrameStats& stats) {
    auto* lab = static_cast<LabController*>(context);
    PushGraph(&lab->graphs[kGraphUpdateUs], static_cast<float>(stats.updateUs));
    PushGraph(&lab->graphs[kGraphUpdateShotUs], static_cast<float>(stats.updateShotUs));
    PushGraph(&lab->graphs[kGraphBossShots], static_cast<float>(stats.bossShots));
    PushGraph(&lab->graphs[kGraphPlayerShots], static_cast<float>(stats.playerShots));
    PushGraph(&lab->graphs[kGraphHits], static_cast<float>(stats.hitsOnBoss + stats.hitsOnPlayer));
}

// The values of the watches a run read after each frame: the first ones
// are the graphed series (their entries in lab->seriesEntries), the rest the
// stops' and of no interest here.
void OnRunWatches(void* context, int frameIndex, const double* values, int count) {
    auto* lab = static_cast<LabController*>(context);
    if (static_cast<int>(lab->seriesEntries.size()) <= count) {
        AddLabWatchSeries(&lab->bossWatch, lab->seriesEntries, frameIndex + 1, values);
    }
}

// The plug-in (and with it the shot arrays) may be new: size the inspector's
// and the layer's lists to it. Runs between passes, never inside one.
void AfterNewFrame(LabController* lab) {
    const Simulation* simulation = LabSimulation(lab);
    PreparePreviousRecords(&lab->previous, simulation);
    PrepareHitBoxLayer(&lab->layer, simulation);
    CollectHitBoxes(&lab->layer, simulation);
    ++lab->frameVersion;
}

// The boss file's path without its extensions: /a/libQuorvane.so -> /a/libQuorvane.
std::string BossStem(const std::string& bossPath) {
    const std::size_t slash = bossPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = bossPath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart) dot = bossPath.size();
    return bossPath.substr(0, dot);
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A failure of the plug-in: the session keeps it for the window's report
// and the timeline; it is said in the notice, the session autosaved, and the
// fight paused so it does not run into the same failure pass after pass.
void TakeFailure(LabController* lab) {
    ForgetLabWatchValues(&lab->bossWatch);
    SetPaused(&lab->time, true);
    std::string text = LabFailure(lab).line;
    std::string written;
    std::string error;
    if (lab->unsaved && AutosaveLab(lab, &written, &error) && !written.empty()) {
        text += "; the session was autosaved to " + written;
    }
    SetLabNotice(lab, text, true);
}

void SetWork(LabController* lab, LabWork work) {
    lab->work = work;
    if (work != LabWork::kNone) lab->workStartS = NowSeconds();
}

void BeginNewSession(LabController* lab) {
    // Marks of a clip belong to the session they were set in, and so does
    // the practice between them.
    ClearClipRange(&lab->clipRange);
    ForgetLabPractice(lab);
    lab->autosavePath.clear();
    lab->sessionStart = std::time(nullptr);
    lab->autosavedFrames = -1;
    lab->lastAutosaveS = NowSeconds();
}

// ---- what each operation does when it is done ----------------------------------

void DoneSeek(LabController* lab) {
    AfterNewFrame(lab);
    ForgetRecords(&lab->previous);
    RefillAfterJump(lab);
    ReadLabWatch(&lab->bossWatch, lab->session, false);
    DoneLabPracticeReturn(lab);
}

void DoneReload(LabController* lab) {
    MarkBossReloaded(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
    // The new build's variables, found again by name.
    LoadLabWatch(&lab->bossWatch, lab->session, lab->bossPath);
    CompileLabStops(&lab->stops, lab->bossWatch.info);
    DoneSeek(lab);
    int frames = 0;
    double ms = 0;
    HostSessionReloadFigures(lab->session, &frames, &ms);
    char text[512];
    std::snprintf(text, sizeof text, "reloaded %s in %.0f ms, %d frames re-run", lab->bossPath.c_str(), ms, frames);
    std::string notice = text;
    if (LabFailure(lab).kind != HostFailureKind::kNone) {
        notice += "; paused at frame " + std::to_string(LabFrame(lab)) + ", the frame before the failure";
        ClearHostSessionFailure(lab->session);
        SetPaused(&lab->time, true);
    }
    SetLabNotice(lab, notice, false);
}

// The session replayed on a fork of frame 0 hands its checkpoints here.
struct SaveCollector {
    Recording recording;
    StateValues values;
};

void OnSaveCheckpoint(void* context, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    auto* save = static_cast<SaveCollector*>(context);
    const auto frames = static_cast<std::uint32_t>(save->recording.input.size());
    const auto frame = static_cast<std::uint32_t>(checkpoint.hashes.frame);
    const std::uint32_t interval = save->recording.checkpointInterval;
    if (frame == 0 || (frame % interval != 0 && frame != frames)) return;
    if (!save->recording.checkpoints.empty() && save->recording.checkpoints.back().frame >= frame) return;
    StateValuesFromWire(checkpoint.groupSizes, values, &save->values);
    AddRecordingCheckpoint(&save->recording, frame, save->values);
}

SaveCollector g_save;

void DoneSave(LabController* lab) {
    std::string error;
    const auto expected = CheckpointFrames(static_cast<std::uint32_t>(g_save.recording.input.size()),
                                           g_save.recording.checkpointInterval);
    if (g_save.recording.checkpoints.size() != expected.size()) {
        SetLabNotice(lab, "not saved: the replay of the session did not reach its end", true);
        return;
    }
    if (!WriteRecording(lab->workPath, g_save.recording, &error)) {
        SetLabNotice(lab, "not saved: " + error, true);
        return;
    }
    lab->unsaved = false;
    lab->recordingPath = lab->workPath;
    SetLabNotice(lab, "saved " + std::to_string(g_save.recording.input.size()) + " frames to " + lab->workPath, false);
    g_save = SaveCollector{};
}

void DoneCompare(LabController* lab);

// The end of the operation under way.
void Done(LabController* lab, HostPoll result) {
    const LabWork work = lab->work;
    SetWork(lab, LabWork::kNone);
    if (result == HostPoll::kHostFailed) {
        // A crash, a hang, an exit: the last frame drawn stays on screen.
        TakeFailure(lab);
        if (work == LabWork::kReload) MarkBossReloaded(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
        AfterNewFrame(lab);
        return;
    }
    if (result == HostPoll::kFailed) {
        const std::string& error = HostSessionError(lab->session);
        switch (work) {
            case LabWork::kReload:
                MarkBossRejected(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
                SetLabNotice(lab, "reload failed, the running build stays: " + error, true);
                break;
            case LabWork::kSave: SetLabNotice(lab, "not saved: " + error, true); break;
            default: SetLabNotice(lab, error, true); break;
        }
        return;
    }
    switch (work) {
        case LabWork::kNone: break;
        case LabWork::kPass: {
            CollectHitBoxes(&lab->layer, LabSimulation(lab));
            ++lab->frameVersion;
            ReadLabWatch(&lab->bossWatch, lab->session, true);
            const HostStop stop = HostSessionLastStop(lab->session);
            // A hit or B ends a practice attempt, which goes back to A.
            if (EndLabPracticePass(lab, stop == HostStop::kPlayerHit)) break;
            const int frame = LabFrame(lab);
            bool atFrame = false;
            for (const LabStop& s : lab->stops.stops) {
                atFrame = atFrame || (s.enabled && s.kind == LabStopKind::kFrame && s.number == frame);
            }
            if ((stop != HostStop::kNone && stop != HostStop::kCancelled) || atFrame) {
                SetPaused(&lab->time, true);
                EndFastForwardHold(&lab->time);
                if (lab->stops.marks.empty() || lab->stops.marks.back() != frame) lab->stops.marks.push_back(frame);
                SetLabNotice(lab,
                             DescribeHostStop(lab->stops, stop, HostSessionLastStopCondition(lab->session), frame),
                             false);
            }
            break;
        }
        case LabWork::kFill: SetLabNotice(lab, "the graphs of the watched values cover the whole session", false); break;
        case LabWork::kCompare: DoneCompare(lab); break;
        case LabWork::kSearch:
            if (lab->searchFound >= 0) {
                const int found = lab->searchFound;
                SetLabNotice(lab, "the last stop before frame " + std::to_string(lab->searchFrom) + " is at frame " +
                                      std::to_string(found),
                             false);
                SeekLab(lab, found);
            } else {
                SetLabNotice(lab, "no stop before frame " + std::to_string(lab->searchFrom), false);
            }
            break;
        case LabWork::kSeek: DoneSeek(lab); break;
        case LabWork::kRestart:
            DoneSeek(lab);
            ClearGraphs(lab);
            break;
        case LabWork::kReload: DoneReload(lab); break;
        case LabWork::kSave: DoneSave(lab); break;
        case LabWork::kOpen:
            // Run through once to the end (its hits marked), now back to 0.
            if (lab->openedInput.empty()) {
                SeekLab(lab, 0);
                SetPaused(&lab->time, true);
                SetLabNotice(lab, lab->openedNote, false);
            }
            break;
    }
}

bool Start(LabController* lab, LabWork work, bool started) {
    if (!started) {
        SetLabNotice(lab, HostSessionError(lab->session), true);
        return false;
    }
    SetWork(lab, work);
    PollLab(lab, lab->options.waitMs);
    return true;
}

// The recording being compared, and what the replay found.
struct Comparison {
    Recording recording;
    RecordingComparer comparer;
};
Comparison g_comparison;

void OnCompareCheckpoint(void*, const HostCheckpoint& checkpoint, const std::int32_t* values) {
    CompareCheckpoint(&g_comparison.comparer, checkpoint, values);
}

void DoneCompare(LabController* lab) {
    lab->differences = std::move(g_comparison.comparer.differences);
    lab->compared = true;
    const int compared = g_comparison.comparer.compared;
    g_comparison = Comparison{};
    SeekLab(lab, 0);
    SetPaused(&lab->time, true);
    if (lab->differences.empty()) {
        SetLabNotice(lab, "this build replays the recording the same: all " + std::to_string(compared) +
                              " checkpoints match",
                     false);
    } else {
        SetLabNotice(lab, std::to_string(lab->differences.size()) + " of " + std::to_string(compared) +
                              " checkpoints differ; the first: " + DescribeFirstRecordingDifference(lab->differences),
                     true);
    }
}

bool StartOpenRun(LabController* lab) {
    SetHostSessionInput(lab->session, lab->openedInput);
    const int frames = static_cast<int>(lab->openedInput.size());
    lab->openedInput.clear();
    // From frame 0 to the end without drawing: its hits are marked and
    // snapshots are left along the way, so every frame is near one.
    if (!StartHostSeek(lab->session, 0)) return false;
    SetWork(lab, LabWork::kSeek);
    PollLab(lab, -1);
    HostAdvance advance;
    advance.draw = true;
    return Start(lab, LabWork::kOpen, StartHostAdvance(lab->session, frames, advance));
}

}  // namespace

// ---- paths, queries, notices --------------------------------------------------

std::string LabRecordingPath(const std::string& bossPath) { return BossStem(bossPath) + ".vrec"; }

void SetLabNotice(LabController* lab, std::string_view text, bool error) {
    lab->notice.text.assign(text);
    lab->notice.error = error;
    lab->notice.shownAtS = NowSeconds();
}

int LabFrame(const LabController* lab) { return HostSessionFrame(lab->session); }

int LabRecordedFrames(const LabController* lab) {
    return static_cast<int>(HostSessionInput(lab->session).size());
}

const HostFailure& LabFailure(const LabController* lab) { return HostSessionFailure(lab->session); }
int LabCrashFrame(const LabController* lab) { return HostSessionCrashFrame(lab->session); }
const std::vector<FrameHits>& LabHits(const LabController* lab) { return HostSessionHits(lab->session); }

const Simulation* LabSimulation(const LabController* lab) { return HostSessionSimulation(lab->session); }

bool LabBusy(const LabController* lab) { return lab->work != LabWork::kNone; }

std::string LabWorkLabel(const LabController* lab, int* frame, int* target) {
    HostSessionProgress(lab->session, frame, target);
    switch (lab->work) {
        case LabWork::kNone: return {};
        case LabWork::kPass: return "running";
        case LabWork::kSeek: return "going to frame " + std::to_string(*target);
        case LabWork::kRestart: return "restarting";
        case LabWork::kReload: return "reloading, re-running to frame " + std::to_string(*target);
        case LabWork::kSave: return "replaying the session to save it";
        case LabWork::kOpen: return "running the opened recording through";
        case LabWork::kFill: return "replaying the session for the watched values";
        case LabWork::kSearch: return "looking back for the last stop";
        case LabWork::kCompare: return "replaying the recording against this build";
    }
    return {};
}

void CancelLab(LabController* lab) {
    if (lab->work == LabWork::kNone) return;
    CancelHostSession(lab->session);
}

// ---- opening and closing ---------------------------------------------------------

bool OpenLab(LabController* lab, const std::string& bossPath, const LabOptions& options, std::string* error,
             HostOpenFailure* howOut) {
    HostSessionOptions hostOptions;
    hostOptions.wallClock = options.wallClock;
    hostOptions.hangSeconds = options.hangSeconds;
    hostOptions.snapshotSpacing = kSnapshotSpacing;
    hostOptions.trails = true;
    hostOptions.checkpointInterval = static_cast<int>(kDefaultCheckpointInterval);
    HostOpenFailure how = HostOpenFailure::kNone;
    HostFailure failure;
    lab->session = OpenHostSession(bossPath, hostOptions, &how, error, &failure);
    if (howOut != nullptr) *howOut = how;
    if (lab->session == nullptr) {
        if (how == HostOpenFailure::kCrashed) *error = FailureReport(failure);
        return false;
    }
    lab->bossPath = bossPath;
    lab->options = options;
    lab->time = MakeTimeControl();
    lab->showLayer = true;
    lab->colourBoxes = false;
    lab->showHelp = false;
    lab->showTrails = false;
    lab->trailLength = 60;
    lab->shotsInPlayOnly = true;
    lab->selectedSide = -1;
    lab->selectedShot = -1;
    lab->unsaved = false;
    lab->droppedFrames = 0;
    lab->droppedAtFrame = -1;
    lab->frameVersion = 0;
    lab->rebuildDetector = MakeRebuildDetector(ReadFileStamp(bossPath.c_str()));
    lab->notice.text.reserve(1024);
    SetWork(lab, LabWork::kNone);
    BeginNewSession(lab);
    ClearGraphs(lab);
    AfterNewFrame(lab);
    lab->bossWatch = LabWatch{};
    LoadLabWatch(&lab->bossWatch, lab->session, bossPath);
    lab->stops = LabStops{};
    lab->seriesEntries.clear();
    lab->differences.clear();
    lab->compared = false;
    lab->searchFound = -1;
    ReadLabWatch(&lab->bossWatch, lab->session, false);
    // The bench says nothing of an image that does not load; the lab does.
    const std::string images = HostSessionImageProblems(lab->session);
    if (!images.empty()) SetLabNotice(lab, images, true);
    lab->clipExport = nullptr;
    lab->showHeat = false;
    lab->heat = CreateHeatLayer();
    return true;
}

bool CloseLab(LabController* lab, std::string* autosaved, std::string* error) {
    autosaved->clear();
    error->clear();
    if (lab->session == nullptr) return true;
    EndLabDodge(lab);
    if (LabBusy(lab)) {
        CancelLab(lab);
        PollLab(lab, 2000);
    }
    if (lab->clipExport != nullptr) {
        CancelClipExport(lab->clipExport);
        EndClipExport(lab->clipExport);
        lab->clipExport = nullptr;
    }
    DestroyHeatLayer(lab->heat);
    lab->heat = nullptr;
    const bool saved = !lab->unsaved || AutosaveLab(lab, autosaved, error);
    CloseHostSession(lab->session);
    lab->session = nullptr;
    return saved;
}

// ---- autosaves ----------------------------------------------------------------------

bool AutosaveLab(LabController* lab, std::string* written, std::string* error) {
    written->clear();
    const std::vector<std::uint8_t>& input = HostSessionInput(lab->session);
    if (input.empty()) return true;
    Recording recording;
    recording.labVersion = VELDRAKE_VERSION;
    recording.bossName = FileName(lab->bossPath);
    recording.bossDigest = HostSessionDigest(lab->session);
    recording.input = input;
    // The checkpoints the session already knows, as far as they cover the
    // input from its start: the rest of the input is kept unchecked.
    std::vector<std::uint32_t> frames;
    std::vector<StateHashes> hashes;
    recording.checkedFrames =
        HostSessionKnownCheckpoints(lab->session, recording.checkpointInterval, &frames, &hashes);
    for (std::size_t i = 0; i < frames.size(); ++i) recording.checkpoints.push_back({frames[i], hashes[i]});
    const std::string folder = AutosaveFolder(lab->bossPath);
    const std::string path =
        folder + "/" + AutosaveFileName(lab->bossPath, lab->sessionStart, static_cast<int>(input.size()));
    if (!WriteRecording(path, recording, error)) return false;
    if (!lab->autosavePath.empty() && lab->autosavePath != path) std::remove(lab->autosavePath.c_str());
    lab->autosavePath = path;
    lab->autosavedFrames = static_cast<int>(input.size());
    lab->lastAutosaveS = NowSeconds();
    PruneAutosaves(folder, lab->bossPath, path);
    *written = path;
    return true;
}

void AutosaveLabIfDue(LabController* lab, double nowSeconds) {
    if (!lab->unsaved || nowSeconds - lab->lastAutosaveS < kAutosaveEverySeconds) return;
    lab->lastAutosaveS = nowSeconds;
    if (LabRecordedFrames(lab) == lab->autosavedFrames) return;
    std::string written;
    std::string error;
    if (!AutosaveLab(lab, &written, &error)) SetLabNotice(lab, "autosave failed: " + error, true);
}

// ---- passes and moves -------------------------------------------------------------

void PollLab(LabController* lab, int waitMs) {
    if (lab->work == LabWork::kNone) return;
    const HostPoll result = PollHostSession(lab->session, waitMs);
    if (result == HostPoll::kBusy || result == HostPoll::kIdle) {
        if (result == HostPoll::kIdle) SetWork(lab, LabWork::kNone);
        return;
    }
    Done(lab, result);
}

int RunLabPass(LabController* lab, std::uint8_t livePad) {
    if (LabBusy(lab)) {
        PollLab(lab, lab->options.waitMs);
        return 0;
    }
    int steps = PlanPass(&lab->time).steps;
    if (steps == 0) return 0;
    const int frame = LabFrame(lab);
    // What the host watches after every frame: the graphed numbers, then
    // the stops' values; a frame stop ends the pass there.
    HostAdvance advance;
    advance.draw = true;
    std::vector<WatchSlot> series;
    LabWatchSeriesSlots(lab->bossWatch, &series, &lab->seriesEntries);
    const LabStopPlan plan = PlanLabStops(lab->stops, frame, static_cast<int>(series.size()));
    if (plan.frameLimit >= 0) steps = std::min(steps, plan.frameLimit - frame);
    advance.watches = series;
    advance.watches.insert(advance.watches.end(), plan.slots.begin(), plan.slots.end());
    advance.conditions = plan.conditions;
    advance.stopFlags = plan.flags;
    PlanLabPracticePass(lab, frame, &steps, &advance.stopFlags);
    if (steps == 0) return 0;
    advance.stopShots = plan.shots;
    advance.stopExportUs = plan.exportUs;
    const int recorded = LabRecordedFrames(lab);
    // Recorded input plays while no game key is held; live input takes
    // over from the first frame a key is, dropping the recorded future.
    const int fromRecording = (livePad & 0x3F) == 0 ? std::min(steps, std::max(recorded - frame, 0)) : 0;
    const int live = steps - fromRecording;
    if (live > 0) {
        int dropped = 0;
        AppendHostSessionPads(lab->session, frame + fromRecording, livePad, live, &dropped);
        if (dropped > 0) {
            lab->droppedFrames = dropped;
            lab->droppedAtFrame = frame;
            char text[128];
            std::snprintf(text, sizeof text, "live input took over at frame %d: %d recorded frames dropped",
                          frame, dropped);
            SetLabNotice(lab, text, false);
            CutLabWatchSeries(&lab->bossWatch, frame);
        }
        lab->unsaved = true;
    }
    // The inspector marks what the pass changed: remember the records as
    // they are before it.
    RememberRecords(&lab->previous, LabSimulation(lab));
    advance.listener = HostRunListener{lab, OnPassFrame, nullptr, OnRunWatches};
    if (!Start(lab, LabWork::kPass, StartHostAdvance(lab->session, frame + steps, advance))) return 0;
    return LabBusy(lab) ? 0 : LabFrame(lab) - frame;
}

bool SeekLab(LabController* lab, int frame) {
    if (LabBusy(lab)) return false;
    if (!StartHostSeek(lab->session, frame)) {
        SetLabNotice(lab, "cannot go to frame " + std::to_string(frame) + ": " + HostSessionError(lab->session), true);
        return false;
    }
    SetWork(lab, LabWork::kSeek);
    PollLab(lab, lab->options.waitMs);
    return true;
}

bool StepBackLab(LabController* lab) {
    SetPaused(&lab->time, true);
    const int frame = LabFrame(lab);
    if (frame == 0) return true;
    return SeekLab(lab, TimelineTarget(TimelineMove::kBackOne, frame, LabRecordedFrames(lab)));
}

bool JumpLab(LabController* lab, int framesBy) {
    SetPaused(&lab->time, true);
    const int frame = LabFrame(lab);
    const int target = std::clamp(frame + framesBy, 0, LabRecordedFrames(lab));
    if (target == frame) return true;
    return SeekLab(lab, target);
}

bool RestartLab(LabController* lab) {
    if (LabBusy(lab)) return false;
    std::string autosaved;
    std::string error;
    if (lab->unsaved && !AutosaveLab(lab, &autosaved, &error)) {
        // Keep the input rather than lose it: the author can save elsewhere.
        SetLabNotice(lab, "not restarted, the session could not be autosaved: " + error, true);
        return false;
    }
    if (!StartHostRestart(lab->session)) {
        SetLabNotice(lab, "restart failed: " + HostSessionError(lab->session), true);
        return false;
    }
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    BeginNewSession(lab);
    SetLabNotice(lab, autosaved.empty() ? "restarted with a fresh plug-in"
                                        : "restarted; the last session was autosaved to " + autosaved,
                 false);
    SetWork(lab, LabWork::kRestart);
    PollLab(lab, lab->options.waitMs);
    return true;
}

bool ReloadLab(LabController* lab) {
    if (LabBusy(lab)) return false;
    // A dodge works on forks of the build that is going: its answer would
    // be of the old build.
    EndLabDodge(lab);
    // After a failure the new build is taken to the frame before it.
    const int crashFrame = LabCrashFrame(lab);
    const int target = crashFrame >= 0 ? std::min(crashFrame, LabRecordedFrames(lab)) : LabFrame(lab);
    if (!StartHostReload(lab->session, target)) {
        MarkBossRejected(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
        SetLabNotice(lab, "reload failed, the running build stays: " + HostSessionError(lab->session), true);
        return false;
    }
    SetWork(lab, LabWork::kReload);
    PollLab(lab, lab->options.waitMs);
    return true;
}

void ReloadLabIfRebuilt(LabController* lab, int elapsedMs) {
    const FileStamp now = ReadFileStamp(lab->bossPath.c_str());
    if (PollRebuildDetector(&lab->rebuildDetector, now, elapsedMs) == RebuildVerdict::kReload && !LabBusy(lab)) ReloadLab(lab);
}

// ---- watched values and stops over the whole session ------------------------------

bool FillLabWatchGraphs(LabController* lab) {
    if (LabBusy(lab)) return false;
    HostAdvance replay;
    LabWatchSeriesSlots(lab->bossWatch, &replay.watches, &lab->seriesEntries);
    if (replay.watches.empty()) return false;
    replay.listener = HostRunListener{lab, nullptr, nullptr, OnRunWatches};
    return Start(lab, LabWork::kFill, StartHostReplay(lab->session, LabRecordedFrames(lab), replay));
}

namespace {
void OnSearchStop(void* context, int frame, HostStop, int) {
    auto* lab = static_cast<LabController*>(context);
    if (frame < lab->searchFrom) lab->searchFound = std::max(lab->searchFound, frame);
}
}  // namespace

bool FindPreviousLabStop(LabController* lab) {
    if (LabBusy(lab)) return false;
    SetPaused(&lab->time, true);
    lab->searchFrom = LabFrame(lab);
    lab->searchFound = -1;
    HostAdvance search;
    const LabStopPlan plan = PlanLabStops(lab->stops, 0, 0);
    search.watches = plan.slots;
    search.conditions = plan.conditions;
    search.stopFlags = plan.flags;
    search.stopShots = plan.shots;
    search.stopExportUs = plan.exportUs;
    search.throughStops = true;
    search.listener = HostRunListener{lab, nullptr, nullptr, nullptr, OnSearchStop};
    // A frame stop before here is found without a replay.
    for (const LabStop& stop : lab->stops.stops) {
        if (stop.enabled && stop.kind == LabStopKind::kFrame && stop.number < lab->searchFrom) {
            lab->searchFound = std::max(lab->searchFound, stop.number);
        }
    }
    if (search.stopFlags == 0 && search.conditions.empty()) {
        if (lab->searchFound >= 0) return SeekLab(lab, lab->searchFound);
        SetLabNotice(lab, "no stop is set that could have paused the fight before here", false);
        return false;
    }
    // The frame on screen is not searched: the search is for one before it.
    return Start(lab, LabWork::kSearch, StartHostReplay(lab->session, std::max(lab->searchFrom - 1, 0), search));
}

// ---- files -----------------------------------------------------------------------

bool CompareLabRecording(LabController* lab, const std::string& path) {
    if (LabBusy(lab)) return false;
    g_comparison = Comparison{};
    std::string error;
    if (!ReadRecording(path, &g_comparison.recording, &error)) {
        SetLabNotice(lab, error, true);
        return false;
    }
    std::string autosaved;
    if (lab->unsaved && !AutosaveLab(lab, &autosaved, &error)) {
        SetLabNotice(lab, "not opened, the session could not be autosaved first: " + error, true);
        return false;
    }
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->recordingPath = path;
    ClearHostSessionFailure(lab->session);
    lab->differences.clear();
    lab->compared = false;
    BeginNewSession(lab);
    SetPaused(&lab->time, true);
    SetHostSessionInput(lab->session, g_comparison.recording.input);
    g_comparison.comparer.recording = &g_comparison.recording;
    HostAdvance replay;
    replay.expected = ExpectedCheckpoints(g_comparison.recording);
    replay.listener = HostRunListener{lab, nullptr, OnCompareCheckpoint};
    return Start(lab, LabWork::kCompare,
                 StartHostReplay(lab->session, static_cast<int>(g_comparison.recording.input.size()), replay));
}

bool StepToLabDifference(LabController* lab, bool forward) {
    const int frame = LabFrame(lab);
    int target = -1;
    for (const CheckpointDifferences& difference : lab->differences) {
        if (forward && difference.frame > frame) {
            target = difference.frame;
            break;
        }
        if (!forward && difference.frame < frame) target = difference.frame;
    }
    if (target < 0) return false;
    SetPaused(&lab->time, true);
    return SeekLab(lab, target);
}

bool SaveLabRecording(LabController* lab, const std::string& path) {
    if (LabBusy(lab)) return false;
    g_save = SaveCollector{};
    g_save.recording.labVersion = VELDRAKE_VERSION;
    g_save.recording.bossName = FileName(lab->bossPath);
    g_save.recording.bossDigest = HostSessionDigest(lab->session);
    g_save.recording.input = HostSessionInput(lab->session);
    lab->workPath = path;
    HostRunListener listener{&g_save, nullptr, OnSaveCheckpoint};
    if (g_save.recording.input.empty()) {
        std::string error;
        if (!WriteRecording(path, g_save.recording, &error)) {
            SetLabNotice(lab, "not saved: " + error, true);
            return false;
        }
        lab->unsaved = false;
        lab->recordingPath = path;
        SetLabNotice(lab, "saved 0 frames to " + path, false);
        return true;
    }
    HostAdvance replay;
    replay.values = true;
    replay.listener = listener;
    return Start(lab, LabWork::kSave,
                 StartHostReplay(lab->session, static_cast<int>(g_save.recording.input.size()), replay));
}

bool OpenLabRecording(LabController* lab, const std::string& path) {
    if (LabBusy(lab)) return false;
    Recording recording;
    std::string error;
    if (!ReadRecording(path, &recording, &error)) {
        SetLabNotice(lab, error, true);
        return false;
    }
    // The live input of the session it replaces is not lost.
    std::string autosaved;
    if (lab->unsaved && !AutosaveLab(lab, &autosaved, &error)) {
        SetLabNotice(lab, "not opened, the session could not be autosaved first: " + error, true);
        return false;
    }
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->recordingPath = path;
    ClearHostSessionFailure(lab->session);
    BeginNewSession(lab);
    std::string text = "opened " + path + ": " + std::to_string(recording.input.size()) +
                       " frames, paused at frame 0";
    if (!(recording.bossDigest == HostSessionDigest(lab->session))) {
        text += " (recorded with another build of " + PrintableName(recording.bossName) + ")";
    }
    lab->openedNote = text;
    lab->openedInput = recording.input;
    if (lab->openedInput.empty()) {
        SetHostSessionInput(lab->session, {});
        SeekLab(lab, 0);
        SetPaused(&lab->time, true);
        SetLabNotice(lab, text, false);
        return true;
    }
    SetPaused(&lab->time, true);
    return StartOpenRun(lab);
}
