#include "lab/workbench/heat_layer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "lab/engine/boss_library.h"
#include "lab/media/heatmap_picture.h"
#include "lab/session/host_session.h"
#include "lab/workbench/owned_host.h"

namespace {

// Frames run in one request: a stop is seen between requests.
constexpr int kGatherChunk = 4096;

}  // namespace

struct HeatLayer {
    // The window thread's while no gathering runs.
    OwnedHost owned;                          // where the last gathering left it
    std::vector<std::uint8_t> gatheredInput;  // what `heatmap` was gathered from
    BossDigest gatheredDigest{};
    bool gathered = false;
    Heatmap heatmap;
    std::vector<std::uint32_t> picture;
    int pictureFrames = 0;  // a failure later keeps the picture and what it shows
    int version = 0;
    std::string error;
    bool failed = false;  // the last gathering failed on this input length and build
    std::size_t failedFrames = 0;
    BossDigest failedDigest{};
    double lastStartS = -1e9;

    // The gathering under way: the window thread sets it up, the worker
    // fills it, `finished` hands it back.
    bool running = false;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::vector<std::uint8_t> jobInput;
    int jobFrom = 0;        // frames already in jobHeatmap
    BossDigest jobDigest{};
    Heatmap jobHeatmap;     // what it builds on, then the result
    std::vector<std::uint32_t> jobPicture;
    bool jobOk = false;
    std::string jobError;
};

namespace {

bool SameDigest(const BossDigest& a, const BossDigest& b) { return a == b; }

void Gather(HeatLayer* h) {
    HostProcess* host = h->owned.host;
    const HostOversight oversight = OwnedHostOversight(h->owned);
    LowerOwnedHostPriority(h->owned);
    HostRunOptions options;
    options.heatmap = true;
    HostRunResult result;
    const int end = static_cast<int>(h->jobInput.size());
    h->jobOk = false;
    while (host->frame < end) {
        if (h->stop.load()) break;
        const int count = std::min(kGatherChunk, end - host->frame);
        if (!RunHostFrames(host, oversight, h->jobInput.data() + host->frame, count, options, &result)) {
            h->jobError = host->failure.line.empty() ? "the plug-in host is gone" : host->failure.line;
            h->finished.store(true, std::memory_order_release);
            return;
        }
    }
    Heatmap more;
    std::string error;
    if (h->stop.load()) {
        h->jobError = "stopped";
    } else if (!TakeHostHeatmap(host, oversight, &more, &error)) {
        h->jobError = error;
    } else {
        AppendHeatmap(&h->jobHeatmap, more);
        h->jobPicture.assign(static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight, 0);
        // No legend: over the window's frame it would cover the bench's own
        // panel; the side panel says what the picture holds.
        DrawHeatmapLayer(h->jobHeatmap, false, h->jobPicture.data());
        h->jobOk = true;
    }
    h->finished.store(true, std::memory_order_release);
}

void TakeFinished(HeatLayer* h) {
    if (!h->running || !h->finished.load(std::memory_order_acquire)) return;
    h->worker.join();
    h->running = false;
    if (h->jobOk) {
        h->heatmap = std::move(h->jobHeatmap);
        h->picture.swap(h->jobPicture);
        h->gatheredInput = std::move(h->jobInput);
        h->gatheredDigest = h->jobDigest;
        h->gathered = true;
        h->pictureFrames = static_cast<int>(h->gatheredInput.size());
        h->failed = false;
        h->error.clear();
        ++h->version;
        return;
    }
    // The fork is of no more use: it failed, or stands somewhere between.
    EndOwnedHost(&h->owned);
    h->gathered = false;
    h->gatheredInput.clear();
    h->failed = true;
    h->failedFrames = h->jobInput.size();
    h->failedDigest = h->jobDigest;
    h->error = h->jobError;
}

bool UpToDate(const HeatLayer* h, const std::vector<std::uint8_t>& input, const BossDigest& digest) {
    if (h->failed && h->failedFrames == input.size() && SameDigest(h->failedDigest, digest)) return true;
    return h->gathered && SameDigest(h->gatheredDigest, digest) && h->gatheredInput == input;
}

// The fork can go on from where it stands: same build, and the input only
// grew after what it ran.
bool CanRunOn(const HeatLayer* h, const std::vector<std::uint8_t>& input, const BossDigest& digest) {
    const std::vector<std::uint8_t>& before = h->gatheredInput;
    return h->gathered && h->owned.host != nullptr && !h->owned.host->ended &&
           h->owned.host->frame == static_cast<int>(before.size()) && SameDigest(h->gatheredDigest, digest) &&
           input.size() > before.size() && std::equal(before.begin(), before.end(), input.begin());
}

}  // namespace

HeatLayer* CreateHeatLayer() { return new HeatLayer{}; }

void DestroyHeatLayer(HeatLayer* h) {
    if (h == nullptr) return;
    if (h->running) {
        h->stop.store(true);
        InterruptOwnedHost(h->owned);
        h->worker.join();
    }
    EndOwnedHost(&h->owned);
    delete h;
}

void UpdateHeatLayer(HeatLayer* h, HostSession* session, bool mayStart, double nowSeconds) {
    TakeFinished(h);
    if (h->running || !mayStart || nowSeconds - h->lastStartS < kHeatLayerGap) return;
    const std::vector<std::uint8_t>& input = HostSessionInput(session);
    const BossDigest digest = HostSessionDigest(session);
    if (UpToDate(h, input, digest)) return;
    h->lastStartS = nowSeconds;
    if (CanRunOn(h, input, digest)) {
        h->jobHeatmap = h->heatmap;
    } else {
        std::string error;
        if (!ForkOwnedHost(session, 0, &h->owned, &error) || h->owned.host->frame != 0) {
            EndOwnedHost(&h->owned);
            h->gathered = false;
            h->failed = true;
            h->failedFrames = input.size();
            h->failedDigest = digest;
            h->error = error.empty() ? "no copy of frame 0 is left" : error;
            return;
        }
        h->jobHeatmap = Heatmap{};
    }
    h->jobInput = input;
    h->jobDigest = digest;
    h->jobError.clear();
    h->stop.store(false);
    h->finished.store(false);
    h->running = true;
    h->worker = std::thread(Gather, h);
}

const std::uint32_t* HeatLayerPicture(const HeatLayer* h, int* version) {
    *version = h->version;
    return h->picture.empty() ? nullptr : h->picture.data();
}

int HeatLayerFrames(const HeatLayer* h) { return h->pictureFrames; }

const Heatmap& HeatLayerHeatmap(const HeatLayer* h) { return h->heatmap; }

bool HeatLayerGathering(const HeatLayer* h) { return h->running; }

const std::string& HeatLayerError(const HeatLayer* h) { return h->error; }
