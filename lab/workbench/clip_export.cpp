#include "lab/workbench/clip_export.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "lab/media/clip_writer.h"
#include "lab/session/host_session.h"
#include "lab/session/scene_mirror.h"
#include "lab/wire/shared_memory.h"
#include "lab/workbench/hitbox_layer.h"
#include "lab/workbench/owned_host.h"

namespace {

// Frames run in one request on the way to the clip's first frame: a cancel
// is seen between requests.
constexpr int kReachChunk = 2048;

}  // namespace

struct ClipExport {
    ClipExportRequest request;
    OwnedHost owned;
    SharedMapping scene{-1, nullptr, 0};
    ClipWriter* clip = nullptr;
    int startFrame = 0;               // where the fork stood when made
    std::vector<std::uint8_t> pads;  // the input from startFrame to the clip's last frame

    std::atomic<int> phase{static_cast<int>(ClipExportPhase::kReaching)};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    // The clip is opened on the thread, so the encoder's own threads are
    // started from it and share its lower priority; the window waits for
    // the outcome, "" when it opened.
    std::promise<std::string> opened;
    // Written by the thread before `ended` is set.
    ClipExportState state = ClipExportState::kRunning;
    std::string error;
    std::thread worker;
};

namespace {

void End(ClipExport* e, ClipExportState state, std::string error = {}) {
    if (e->clip != nullptr) AbandonClip(e->clip);
    e->clip = nullptr;
    e->state = e->cancel.load() && state == ClipExportState::kFailed ? ClipExportState::kCancelled : state;
    e->error = std::move(error);
    e->ended.store(true, std::memory_order_release);
}

std::string FailureLine(const HostProcess* host, const std::string& error) {
    return host->ended && !host->failure.line.empty() ? host->failure.line : error;
}

void Work(ClipExport* e) {
    HostProcess* host = e->owned.host;
    const HostOversight oversight = OwnedHostOversight(e->owned);
    const ClipFrames frames = e->request.frames;
    std::string error;
    LowerOwnedHostPriority(e->owned);
    e->clip = OpenClip(e->request.path, e->request.scale, &error);
    e->opened.set_value(e->clip == nullptr ? error : std::string());
    if (e->clip == nullptr) return End(e, ClipExportState::kFailed, error);
    if (!GiveHostScene(host, oversight, e->scene.fd, &error)) return End(e, ClipExportState::kFailed, error);
    auto padsFrom = [&](int frame) { return e->pads.data() + (frame - e->startFrame); };

    // Up to the frame before the first, without drawing.
    HostRunResult result;
    const HostRunOptions quiet{};
    e->total.store(std::max(frames.first - 1 - host->frame, 0));
    while (host->frame < frames.first - 1) {
        if (e->cancel.load()) return End(e, ClipExportState::kCancelled);
        const int count = std::min(kReachChunk, frames.first - 1 - host->frame);
        if (!RunHostFrames(host, oversight, padsFrom(host->frame), count, quiet, &result)) {
            return End(e, ClipExportState::kFailed, FailureLine(host, "the plug-in host is gone"));
        }
        e->done.store(host->frame - e->startFrame);
    }

    e->done.store(0);
    e->total.store(ClipFrameCount(frames));
    e->phase.store(static_cast<int>(ClipExportPhase::kFrames));
    HostRunOptions drawn;
    drawn.draw = true;
    const HostScene* scene = SceneOf(e->scene);
    std::vector<std::uint32_t> withLayer;
    SceneMirror records;
    HitBoxLayer boxes;
    for (int frame = frames.first; frame <= frames.last; ++frame) {
        if (e->cancel.load()) return End(e, ClipExportState::kCancelled);
        // A clip that starts where the fork stands draws that frame as it is.
        const int count = frame - host->frame;
        if (!RunHostFrames(host, oversight, padsFrom(host->frame), count, drawn, &result) || host->frame != frame) {
            if (e->cancel.load()) return End(e, ClipExportState::kCancelled);
            return End(e, ClipExportState::kFailed, FailureLine(host, "the plug-in host is gone"));
        }
        const std::uint32_t* pixels = scene->pixels;
        if (e->request.layer) {
            MirrorScene(&records, *scene);
            PrepareHitBoxLayer(&boxes, &records.simulation);
            CollectHitBoxes(&boxes, &records.simulation);
            withLayer.assign(pixels, pixels + static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight);
            DrawHitBoxes(boxes, withLayer.data());
            pixels = withLayer.data();
        }
        if (!AddClipFrame(e->clip, pixels, &error)) return End(e, ClipExportState::kFailed, error);
        e->done.store(frame - frames.first + 1);
    }

    e->done.store(0);
    e->phase.store(static_cast<int>(ClipExportPhase::kFinishing));
    ClipWriter* clip = e->clip;
    e->clip = nullptr;  // FinishClip lets go of it whatever happens
    const bool finished = FinishClip(clip, &error, [e](int done, int total) {
        e->done.store(done);
        e->total.store(total);
        return !e->cancel.load();
    });
    if (!finished) return End(e, e->cancel.load() ? ClipExportState::kCancelled : ClipExportState::kFailed, error);
    End(e, ClipExportState::kDone);
}

void Release(ClipExport* e) {
    if (e->clip != nullptr) AbandonClip(e->clip);
    EndOwnedHost(&e->owned);
    ReleaseSharedMapping(&e->scene);
    delete e;
}

}  // namespace

ClipExport* StartClipExport(HostSession* session, const ClipExportRequest& request, std::string* error) {
    const std::vector<std::uint8_t>& input = HostSessionInput(session);
    if (request.frames.first < 0 || request.frames.last < request.frames.first ||
        request.frames.last > static_cast<int>(input.size())) {
        *error = "frames " + std::to_string(request.frames.first) + " to " + std::to_string(request.frames.last) +
                 " are not within the " + std::to_string(input.size()) + " recorded frames";
        return nullptr;
    }
    auto* e = new ClipExport{};
    e->request = request;
    if (!CreateSharedMapping("veldrake-clip-scene", sizeof(HostScene), &e->scene)) {
        *error = "cannot make a frame for the clip's copy of the fight";
        Release(e);
        return nullptr;
    }
    SceneOf(e->scene)->frame = -1;
    if (!ForkOwnedHost(session, request.frames.first, &e->owned, error)) {
        Release(e);
        return nullptr;
    }
    e->startFrame = e->owned.host->frame;
    e->pads.assign(input.begin() + e->startFrame, input.begin() + request.frames.last);
    std::future<std::string> opened = e->opened.get_future();
    e->worker = std::thread(Work, e);
    // A bad folder or format is said now, before anything is left running.
    *error = opened.get();
    if (!error->empty()) {
        e->worker.join();
        Release(e);
        return nullptr;
    }
    return e;
}

const ClipExportRequest& ClipExportRequestOf(const ClipExport* e) { return e->request; }

ClipExportStatus ClipExportProgress(const ClipExport* e) {
    ClipExportStatus status;
    const bool ended = e->ended.load(std::memory_order_acquire);
    status.phase = static_cast<ClipExportPhase>(e->phase.load());
    status.done = e->done.load();
    status.total = e->total.load();
    if (ended) {
        status.state = e->state;
        status.error = e->error;
    }
    return status;
}

bool ClipExportEnded(const ClipExport* e) { return e->ended.load(std::memory_order_acquire); }

void CancelClipExport(ClipExport* e) {
    e->cancel.store(true);
    InterruptOwnedHost(e->owned);
}

ClipExportStatus EndClipExport(ClipExport* e) {
    if (e->worker.joinable()) e->worker.join();
    const ClipExportStatus status = ClipExportProgress(e);
    Release(e);
    return status;
}
