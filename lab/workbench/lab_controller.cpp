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
#include "sim/hits.h"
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

// A reload's re-run: from its first frame on the graphs are the new build's.
void OnReloadFrame(void* context, int frameIndex, const FrameStats& stats) {
    auto* lab = static_cast<LabController*>(context);
    if (frameIndex == 0) ClearGraphs(lab);
    OnPassFrame(context, frameIndex, stats);
}

// The plug-in (and with it the shot arrays) may be new: size the inspector's
// and the layer's lists to it. Runs between passes, never inside one.
void AfterNewFrame(LabController* lab, bool keepPrevious = false) {
    const Simulation* simulation = LabSimulation(lab);
    if (!keepPrevious) PreparePreviousRecords(&lab->previous, simulation);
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
    const HostFailure& failure = LabFailure(lab);
    if (lab->bossWatch.hasFailureValues) lab->bossWatch.failureFrame = failure.frame;
    SetPaused(&lab->time, true);
    lab->queuedSeek = -1;
    std::string text = failure.line;
    std::string written;
    std::string error;
    if (lab->unsaved && AutosaveLab(lab, &written, &error) && !written.empty()) {
        text += "; the session was autosaved to " + written;
    }
    SetLabNotice(lab, text, true);
}

// The plug-in's state as it failed, read from its host before it is ended:
// only that of the host standing at the frame on screen, and of the build
// whose debug information the Watch holds (not a reload's new one).
void OnHostCaught(void* context, pid_t pid, const WatchBases& bases) {
    auto* lab = static_cast<LabController*>(context);
    if (lab->work != LabWork::kPass && lab->work != LabWork::kSeek) return;
    ReadFailedLabWatch(&lab->bossWatch, pid, bases);
}

// After a failure the frame on screen is the last good one, with its values.
void GoToLastGoodFrame(LabController* lab) {
    const HostFailure& failure = LabFailure(lab);
    if (failure.kind == HostFailureKind::kNone || failure.loading || failure.lastGoodFrame < 0) return;
    const int target = std::min(failure.lastGoodFrame, LabRecordedFrames(lab));
    if (target != LabFrame(lab) || HostSessionPid(lab->session) <= 0) SeekLab(lab, target);
}

void SetWork(LabController* lab, LabWork work) {
    lab->work = work;
    if (work != LabWork::kNone) lab->workStartS = NowSeconds();
}

void BeginNewSession(LabController* lab) {
    // Marks of a clip and of stops belong to the session they were set in,
    // and so does the practice between them.
    ClearClipRange(&lab->clipRange);
    ForgetLabPractice(lab);
    lab->stops.marks.clear();
    ForgetLabWatchFailure(&lab->bossWatch);
    lab->queuedSeek = -1;
    lab->autosavePath.clear();
    lab->sessionStart = std::time(nullptr);
    lab->autosavedFrames = -1;
    lab->lastAutosaveS = NowSeconds();
}

// What undoing the next restart or open brings back.
LabSessionMemo MemoOf(const LabController* lab) {
    LabSessionMemo memo;
    memo.input = HostSessionInput(lab->session);
    memo.frame = LabFrame(lab);
    memo.unsaved = lab->unsaved;
    memo.recordingPath = lab->recordingPath;
    memo.autosavePath = lab->autosavePath;
    memo.sessionStart = lab->sessionStart;
    memo.clipRange = lab->clipRange;
    memo.stopMarks = lab->stops.marks;
    return memo;
}

// An empty session is nothing to go back to.
void KeepPreviousSession(LabController* lab, const LabSessionMemo& memo) {
    if (memo.input.empty()) return;
    lab->previousSession = memo;
    lab->hasPreviousSession = true;
}

// Before input in no recording is dropped: an autosave of it as it stands,
// in a file of its own that the session's later autosaves leave alone.
// Returns what the notice adds ("; ... autosaved to X"), "" when nothing
// needed keeping.
std::string KeepInputBeforeDrop(LabController* lab) {
    if (!lab->unsaved) {
        return lab->recordingPath.empty() ? std::string() : "; they are still in " + lab->recordingPath;
    }
    std::string written;
    std::string error;
    if (!AutosaveLab(lab, &written, &error)) return "; they could not be autosaved first: " + error;
    // Later autosaves of this session go to a file of their own.
    lab->autosavePath.clear();
    lab->autosavedFrames = -1;
    lab->sessionStart = std::max(std::time(nullptr), lab->sessionStart + 1);
    return written.empty() ? std::string() : "; the input before was autosaved to " + written;
}

// ---- what each operation does when it is done ----------------------------------

void DoneSeek(LabController* lab) {
    AfterNewFrame(lab, lab->stepBack);
    // A step back keeps what the frame left held, so the inspector and the
    // Watch show what differs from it; a jump has nothing to compare with.
    if (!lab->stepBack) ForgetRecords(&lab->previous);
    RefillAfterJump(lab);
    ReadLabWatch(&lab->bossWatch, lab->session, lab->stepBack);
    lab->stepBack = false;
    lab->seekTarget = -1;
    DoneLabPracticeReturn(lab);
    if (lab->queuedSeek >= 0) {
        const int next = lab->queuedSeek;
        lab->queuedSeek = -1;
        SeekLab(lab, next);
    }
}

// The frame the next move starts from: where a move under way (or waiting)
// goes, or the frame on screen.
int MoveBase(const LabController* lab) {
    if (lab->queuedSeek >= 0) return lab->queuedSeek;
    if (lab->work == LabWork::kSeek && lab->seekTarget >= 0) return lab->seekTarget;
    return LabFrame(lab);
}

void DoneReload(LabController* lab) {
    MarkBossReloaded(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
    // The new build's variables, found again by name.
    LoadLabWatch(&lab->bossWatch, lab->session, lab->bossPath);
    CompileLabStops(&lab->stops, lab->bossWatch.info);
    ForgetLabWatchFailure(&lab->bossWatch);
    // The re-run fed the graphs of the last frames (OnPassFrame): they stay.
    AfterNewFrame(lab);
    ForgetRecords(&lab->previous);
    ReadLabWatch(&lab->bossWatch, lab->session, false);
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
    // The watched values' graphs and the phase band, for the new build:
    // replayed in the background at once.
    std::vector<WatchSlot> series;
    std::vector<int> entries;
    LabWatchSeriesSlots(lab->bossWatch, &series, &entries);
    if (!series.empty()) FillLabWatchGraphs(lab);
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

// The shots that hit in the frame on screen ("boss shot 17", "boss shots
// 3 and 9"), the first of them selected in the inspector and outlined.
std::string SelectHittingShots(LabController* lab, bool onPlayer) {
    const Simulation* simulation = LabSimulation(lab);
    const Player* player = SimulationPlayer(simulation);
    const Boss* boss = SimulationBoss(simulation);
    const Shot* shots = onPlayer ? boss->shots : player->shots;
    const int count = shots == nullptr ? 0 : (onPlayer ? boss->shotCount : player->shotCount);
    std::vector<int> hitting;
    for (int i = 0; i < count && hitting.size() < 4; ++i) {
        if (shots[i].active == 0) continue;
        if (onPlayer ? IsHit(&shots[i], player) != 0 : IsHit(&shots[i], boss) != 0) hitting.push_back(i);
    }
    if (hitting.empty()) return {};
    lab->selectedSide = onPlayer ? 1 : 0;
    lab->selectedShot = hitting[0];
    std::string text = std::string(onPlayer ? "boss shot" : "player shot") + (hitting.size() > 1 ? "s " : " ");
    for (std::size_t i = 0; i < hitting.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == hitting.size() ? " and " : ", ") + std::to_string(hitting[i]);
    }
    return text;
}

// The end of the operation under way.
void Done(LabController* lab, HostPoll result) {
    const LabWork work = lab->work;
    SetWork(lab, LabWork::kNone);
    if (result == HostPoll::kHostFailed) {
        // A crash, a hang, an exit: the fight pauses at the last good frame.
        lab->stepBack = false;
        lab->seekTarget = -1;
        if (work == LabWork::kReload) {
            // The new build is the running one now, failed in its re-run:
            // its variables, and its last good frame, not the old build's.
            MarkBossReloaded(&lab->rebuildDetector, ReadFileStamp(lab->bossPath.c_str()));
            LoadLabWatch(&lab->bossWatch, lab->session, lab->bossPath);
            CompileLabStops(&lab->stops, lab->bossWatch.info);
            ClearGraphs(lab);
        }
        TakeFailure(lab);
        AfterNewFrame(lab);
        if (work != LabWork::kFill && work != LabWork::kSearch && work != LabWork::kSave &&
            work != LabWork::kCompare) {
            const std::string notice = lab->notice.text;
            GoToLastGoodFrame(lab);
            SetLabNotice(lab, (work == LabWork::kReload ? "the new build failed re-running the session: " : "") + notice,
                         true);
        }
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
                const std::string which = stop == HostStop::kPlayerHit || stop == HostStop::kBossHit
                                              ? SelectHittingShots(lab, stop == HostStop::kPlayerHit)
                                              : std::string();
                SetLabNotice(lab,
                             DescribeHostStop(lab->stops, stop, HostSessionLastStopCondition(lab->session), frame, which),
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
    hostOptions.caught = OnHostCaught;
    hostOptions.caughtContext = lab;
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
    lab->seekTarget = -1;
    lab->queuedSeek = -1;
    lab->stepBack = false;
    lab->previousSession = LabSessionMemo{};
    lab->hasPreviousSession = false;
    lab->saveNeedsName = false;
    SetWork(lab, LabWork::kNone);
    lab->bossWatch = LabWatch{};
    lab->stops = LabStops{};
    BeginNewSession(lab);
    ClearGraphs(lab);
    AfterNewFrame(lab);
    LoadLabWatch(&lab->bossWatch, lab->session, bossPath);
    // The stops kept with the watch list.
    LabStopsFromJson(lab->bossWatch.stops, &lab->stops);
    CompileLabStops(&lab->stops, lab->bossWatch.info);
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
        // Recorded frames about to be dropped that are in no recording are
        // autosaved as they are first, in a file of their own.
        std::string kept;
        if (recorded > frame + fromRecording) kept = KeepInputBeforeDrop(lab);
        int dropped = 0;
        AppendHostSessionPads(lab->session, frame + fromRecording, livePad, live, &dropped);
        if (dropped > 0) {
            lab->droppedFrames = dropped;
            lab->droppedAtFrame = frame;
            char text[128];
            std::snprintf(text, sizeof text, "live input took over at frame %d: %d recorded frames dropped",
                          frame, dropped);
            SetLabNotice(lab, std::string(text) + kept, false);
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
    if (LabBusy(lab)) {
        // A move asked for during another waits for it.
        if (lab->work != LabWork::kSeek) return false;
        lab->queuedSeek = std::clamp(frame, 0, LabRecordedFrames(lab));
        return true;
    }
    const int reachable = LabReachableFrame(lab);
    if (frame > reachable && frame > LabFrame(lab)) {
        const HostFailure& failure = LabFailure(lab);
        SetLabNotice(lab,
                     "not to frame " + std::to_string(frame) + ": this build fails at frame " +
                         std::to_string(failure.frame) + " (" + failure.cause + "); " +
                         (reachable == LabFrame(lab) ? "this is" : "going to") + " frame " + std::to_string(reachable) +
                         ", the last good one. '.' steps into the failure again; a fixed build runs on",
                     true);
        if (reachable == LabFrame(lab)) return false;
        frame = reachable;
    }
    lab->seekTarget = frame;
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
    const int frame = MoveBase(lab);
    if (frame == 0) return true;
    if (!LabBusy(lab)) {
        // The inspector and the Watch mark what differs from the frame left.
        RememberRecords(&lab->previous, LabSimulation(lab));
        lab->stepBack = true;
    }
    const bool started = SeekLab(lab, TimelineTarget(TimelineMove::kBackOne, frame, LabRecordedFrames(lab)));
    if (!started && !LabBusy(lab)) lab->stepBack = false;
    return started;
}

bool JumpLab(LabController* lab, int framesBy) {
    SetPaused(&lab->time, true);
    const int frame = MoveBase(lab);
    const int target = std::clamp(frame + framesBy, 0, LabRecordedFrames(lab));
    if (target == frame) return true;
    return SeekLab(lab, target);
}

int LabReachableFrame(const LabController* lab) {
    const int recorded = LabRecordedFrames(lab);
    const HostFailure& failure = LabFailure(lab);
    if (failure.kind == HostFailureKind::kNone || failure.loading || failure.lastGoodFrame < 0) return recorded;
    return std::min(failure.lastGoodFrame, recorded);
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
    const LabSessionMemo memo = MemoOf(lab);
    if (!StartHostRestart(lab->session)) {
        SetLabNotice(lab, "restart failed: " + HostSessionError(lab->session), true);
        return false;
    }
    KeepPreviousSession(lab, memo);
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->recordingPath.clear();
    BeginNewSession(lab);
    std::string text = autosaved.empty() ? "restarted with a fresh plug-in" : "restarted; the last session was autosaved to " + autosaved;
    if (!memo.input.empty()) text += "; Ctrl+Z brings it back at frame " + std::to_string(memo.frame);
    SetLabNotice(lab, text, false);
    SetWork(lab, LabWork::kRestart);
    PollLab(lab, lab->options.waitMs);
    return true;
}

bool UndoLabSession(LabController* lab) {
    if (LabBusy(lab)) return false;
    if (!lab->hasPreviousSession) {
        SetLabNotice(lab, "no earlier session to bring back: Ctrl+Z undoes a restart or an opened recording", false);
        return false;
    }
    // The session now goes where the earlier one was; its unsaved input is
    // kept there, and in an autosave.
    std::string autosaved;
    std::string error;
    if (lab->unsaved) AutosaveLab(lab, &autosaved, &error);
    const LabSessionMemo back = lab->previousSession;
    const LabSessionMemo now = MemoOf(lab);
    ClearHostSessionFailure(lab->session);
    BeginNewSession(lab);
    SetHostSessionInput(lab->session, back.input);
    lab->unsaved = back.unsaved;
    lab->recordingPath = back.recordingPath;
    lab->autosavePath = back.autosavePath;
    lab->sessionStart = back.sessionStart;
    lab->autosavedFrames = back.unsaved ? -1 : static_cast<int>(back.input.size());
    lab->clipRange = back.clipRange;
    lab->stops.marks = back.stopMarks;
    lab->droppedAtFrame = -1;
    // A swap, even with an empty session: undoing again goes back.
    lab->previousSession = now;
    lab->hasPreviousSession = true;
    SetPaused(&lab->time, true);
    ClearGraphs(lab);
    if (!SeekLab(lab, std::min(back.frame, static_cast<int>(back.input.size())))) return false;
    SetLabNotice(lab, "back to the session before: frame " + std::to_string(back.frame) + " of " +
                          std::to_string(back.input.size()) + "; Ctrl+Z again returns to the one you left",
                 false);
    return true;
}

bool ReloadLab(LabController* lab) {
    if (LabBusy(lab)) return false;
    // A dodge works on forks of the build that is going: its answer would
    // be of the old build.
    EndLabDodge(lab);
    // After a failure the new build is taken to the frame before it.
    const HostFailure& failure = LabFailure(lab);
    const int lastGood = failure.kind != HostFailureKind::kNone ? failure.lastGoodFrame : -1;
    const int target = lastGood >= 0 ? std::min(lastGood, LabRecordedFrames(lab)) : LabFrame(lab);
    // The re-run's frames feed the graphs, which then show the new build's
    // last frames up to where it stands.
    HostAdvance rerun;
    rerun.listener = HostRunListener{lab, OnReloadFrame};
    if (!StartHostReload(lab->session, target, rerun)) {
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
    KeepPreviousSession(lab, MemoOf(lab));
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
    if (IsLabAutosave(lab, path)) {
        lab->saveNeedsName = true;
        SetLabNotice(lab, "not saved: " + path + " is an autosave, which the lab replaces and deletes (it keeps the last " +
                              std::to_string(kAutosavesKept) + "): give the recording a name of its own",
                     true);
        return false;
    }
    lab->saveNeedsName = false;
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
    KeepPreviousSession(lab, MemoOf(lab));
    lab->unsaved = false;
    lab->droppedAtFrame = -1;
    lab->recordingPath = path;
    ClearHostSessionFailure(lab->session);
    BeginNewSession(lab);
    std::string text = "opened " + path + ": " + std::to_string(recording.input.size()) +
                       " frames, paused at frame 0" + (lab->hasPreviousSession ? " (Ctrl+Z: the session before)" : "");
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

// ---- the Watch, the stops, picking a shot --------------------------------------------

bool WatchLabExpression(LabController* lab, const std::string& expression, std::string* error) {
    if (!AddLabWatch(&lab->bossWatch, expression, error)) return false;
    // Read now, paused or not, while the session's host stands at the frame
    // on screen; otherwise the next frame reads it.
    if (!LabBusy(lab) && HostSessionPid(lab->session) > 0) ReadLabWatch(&lab->bossWatch, lab->session, false);
    return true;
}

void KeepLabStops(LabController* lab) {
    lab->bossWatch.stops = LabStopsToJson(lab->stops);
    std::string error;
    if (!SaveLabWatch(lab->bossWatch, &error)) SetLabNotice(lab, error, true);
}

bool PickLabShot(LabController* lab, int x, int y) {
    const Simulation* simulation = LabSimulation(lab);
    const int mx = x * 1000 + 500;
    const int my = y * 1000 + 500;
    const auto pick = [&](int side, const Shot* shots, int count) {
        // The last drawn lies on top: looked at first.
        for (int i = (shots == nullptr ? 0 : count) - 1; i >= 0; --i) {
            const Shot& shot = shots[i];
            if (shot.active == 0 || mx < shot.x || my < shot.y || mx >= shot.x + shot.width ||
                my >= shot.y + shot.height) {
                continue;
            }
            lab->selectedSide = side;
            lab->selectedShot = i;
            return true;
        }
        return false;
    };
    const Boss* boss = SimulationBoss(simulation);
    const Player* player = SimulationPlayer(simulation);
    if (pick(1, boss->shots, boss->shotCount) || pick(0, player->shots, player->shotCount)) return true;
    lab->selectedSide = -1;
    lab->selectedShot = -1;
    return false;
}

// ---- what is saved -------------------------------------------------------------------

bool IsLabAutosave(const LabController* lab, const std::string& path) {
    const std::string stem = FileName(BossStem(lab->bossPath));
    const std::string name = FileName(path);
    return name.rfind(stem + ".autosave-", 0) == 0;
}

std::string LabFreeRecordingPath(const LabController* lab) {
    const std::string stem = BossStem(lab->bossPath);
    std::string path = stem + ".vrec";
    for (int n = 2; std::FILE* taken = std::fopen(path.c_str(), "rb"); ++n) {
        std::fclose(taken);
        path = stem + "-" + std::to_string(n) + ".vrec";
    }
    return path;
}

std::string LabSaveState(const LabController* lab) {
    const int frames = LabRecordedFrames(lab);
    if (frames == 0) return "no input yet";
    const std::string count = std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    if (!lab->unsaved) {
        if (lab->recordingPath.empty()) return count + ", all of it in a recording";
        return count + ", saved in " + lab->recordingPath +
               (IsLabAutosave(lab, lab->recordingPath) ? " (an autosave: save it under a name of its own)" : "");
    }
    std::string text = "unsaved: " + count + " in no recording";
    if (!lab->autosavePath.empty()) {
        text += lab->autosavedFrames == frames ? "; all of them autosaved to " + lab->autosavePath
                                               : "; autosaved up to frame " + std::to_string(std::max(lab->autosavedFrames, 0)) +
                                                     " to " + lab->autosavePath + ", every 10 s and on close";
    } else {
        text += "; autosaved every 10 s and on close";
    }
    return text;
}

bool ReplaceLabInput(LabController* lab, const std::vector<std::uint8_t>& input, int frame, bool play,
                     const std::string& why) {
    if (LabBusy(lab)) return false;
    const std::vector<std::uint8_t>& old = HostSessionInput(lab->session);
    std::size_t same = 0;
    while (same < old.size() && same < input.size() && old[same] == input[same]) ++same;
    const int dropped = static_cast<int>(old.size() - same);
    std::string text = why;
    if (dropped > 0) {
        text += ": " + std::to_string(dropped) + " recorded frames from frame " + std::to_string(same) + " on were replaced" +
                KeepInputBeforeDrop(lab);
        lab->droppedFrames = dropped;
        lab->droppedAtFrame = static_cast<int>(same);
        CutLabWatchSeries(&lab->bossWatch, static_cast<int>(same));
    }
    SetHostSessionInput(lab->session, input);
    if (input != old) lab->unsaved = true;
    SetPaused(&lab->time, true);
    if (!SeekLab(lab, std::clamp(frame, 0, static_cast<int>(input.size())))) return false;
    SetLabNotice(lab, text, false);
    SetPaused(&lab->time, !play);
    return true;
}
