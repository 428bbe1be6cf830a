#include "lab/session/host_calls.h"

#include <algorithm>
#include <cstring>

#include "lab/wire/frame_stats_message.h"
#include "lab/wire/heatmap_message.h"

bool AwaitHostAnswer(HostProcess* host, const HostOversight& oversight, HostMessage type, std::string* payload,
                 std::string* error) {
    for (;;) {
        HostMessageHeader header;
        const char* data = nullptr;
        const HostEvent event = NextHostEvent(host, oversight, -1, &header, &data);
        if (event == HostEvent::kEnded) {
            *error = host->failure.line.empty() ? "the plug-in host is gone" : host->failure.line;
            return false;
        }
        if (event != HostEvent::kMessage || header.type != type) continue;
        payload->assign(data, header.size);
        return true;
    }
}

HostProcess* ForkHost(HostProcess* host, const HostOversight& oversight, std::string* error) {
    std::string answer;
    if (!SendToHost(host, HostMessage::kFork, nullptr, 0)) {
        *error = "the plug-in host is gone";
        return nullptr;
    }
    if (!AwaitHostAnswer(host, oversight, HostMessage::kForked, &answer, error)) return nullptr;
    HostForked forked{};
    std::memcpy(&forked, answer.data(), std::min(answer.size(), sizeof forked));
    if (forked.pid <= 0) {
        *error = "the plug-in host could not copy itself";
        return nullptr;
    }
    // The fork's socket and control block came with the answer.
    const int channel = TakeHostFd(&host->inbox);
    const int control = TakeHostFd(&host->inbox);
    HostProcess* adopted = AdoptHost(forked, channel, control);
    if (adopted == nullptr) *error = "the copy of the plug-in host could not be taken over";
    return adopted;
}

bool RunHostFrames(HostProcess* host, const HostOversight& oversight, const std::uint8_t* pads, int count,
                   const HostRunOptions& options, HostRunResult* result) {
    *result = HostRunResult{};
    HostRunRequest request{};
    request.fromFrame = host->frame;
    request.count = std::max(count, 0);
    request.flags = options.stopFlags;
    if (options.values) request.flags |= kRunValues;
    if (options.checkpointAtEnd) request.flags |= kRunCheckpointAtEnd;
    if (options.draw) request.flags |= kRunDraw;
    if (options.heatmap) request.flags |= kRunHeatmap;
    request.checkpointInterval = options.checkpointInterval;
    const HostPayloadPart parts[] = {{&request, sizeof request}, {pads, static_cast<std::size_t>(request.count)}};
    ControlOf(host->control)->cancel.store(0);
    if (!SendToHost(host, HostMessage::kRun, parts, 2)) {
        result->ended = host->ended;
        return false;
    }
    for (;;) {
        HostMessageHeader header;
        const char* payload = nullptr;
        const HostEvent event = NextHostEvent(host, oversight, -1, &header, &payload);
        if (event == HostEvent::kEnded) {
            result->ended = true;
            return false;
        }
        if (event != HostEvent::kMessage) continue;
        if (header.type == HostMessage::kCheckpoint) {
            HostCheckpointSeen seen{};
            HostCheckpoint checkpoint;
            std::memcpy(&checkpoint, payload, sizeof checkpoint);
            seen.hashes = checkpoint.hashes;
            std::memcpy(seen.groupSizes, checkpoint.groupSizes, sizeof seen.groupSizes);
            const std::size_t bytes = static_cast<std::size_t>(std::max(checkpoint.valueCount, 0)) * sizeof(std::int32_t);
            if (bytes <= header.size - sizeof checkpoint) {
                seen.values.resize(bytes / sizeof(std::int32_t));
                if (bytes > 0) std::memcpy(seen.values.data(), payload + sizeof checkpoint, bytes);
            }
            result->checkpoints.push_back(std::move(seen));
        } else if (header.type == HostMessage::kRunDone) {
            HostRunDone done;
            std::memcpy(&done, payload, sizeof done);
            const std::size_t available = (header.size - sizeof done) / sizeof(HostFrameStats);
            const auto frames = std::min<std::size_t>(static_cast<std::size_t>(std::max(done.framesRun, 0)), available);
            result->frames.reserve(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                HostFrameStats wire;
                std::memcpy(&wire, payload + sizeof done + i * sizeof wire, sizeof wire);
                result->frames.push_back(FrameStatsFromWire(wire));
            }
            result->stop = done.stop;
            host->frame = done.frame;
            return true;
        }
    }
}

bool GiveHostScene(HostProcess* host, const HostOversight& oversight, int sceneFd, std::string* error) {
    if (host->ended || !SendHostMessageWithFds(host->channel, HostMessage::kUseScene, nullptr, 0, &sceneFd, 1)) {
        *error = "the plug-in host is gone";
        return false;
    }
    std::string answer;
    if (!AwaitHostAnswer(host, oversight, HostMessage::kSceneTaken, &answer, error)) return false;
    std::int32_t taken = 0;
    if (answer.size() >= sizeof taken) std::memcpy(&taken, answer.data(), sizeof taken);
    if (taken == 0) *error = "the plug-in host could not take the scene";
    return taken != 0;
}

bool TakeHostHeatmap(HostProcess* host, const HostOversight& oversight, Heatmap* heatmap, std::string* error) {
    if (!SendToHost(host, HostMessage::kTakeHeatmap, nullptr, 0)) {
        *error = host->ended && !host->failure.line.empty() ? host->failure.line : "the plug-in host is gone";
        return false;
    }
    std::string answer;
    if (!AwaitHostAnswer(host, oversight, HostMessage::kHeatmap, &answer, error)) return false;
    if (!DecodeHeatmap(answer.data(), answer.size(), heatmap)) {
        *error = "the plug-in host sent a heatmap this lab cannot read";
        return false;
    }
    return true;
}
