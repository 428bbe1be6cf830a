#include "lab/workbench/clip_range.h"

#include <algorithm>

void SetClipIn(ClipRange* range, int frame) { range->in = std::max(frame, 0); }

void SetClipOut(ClipRange* range, int frame) { range->out = std::max(frame, 0); }

void ClearClipRange(ClipRange* range) { *range = ClipRange{}; }

ClipFrames ResolveClipRange(const ClipRange& range, int recorded) {
    recorded = std::max(recorded, 0);
    const int in = range.in < 0 ? 0 : std::min(range.in, recorded);
    const int out = range.out < 0 ? recorded : std::min(range.out, recorded);
    return ClipFrames{std::min(in, out), std::max(in, out)};
}

int ClipFrameCount(ClipFrames frames) { return frames.last - frames.first + 1; }

const char* ClipExtension(ClipFormat format) {
    switch (format) {
        case ClipFormat::kMp4: return "mp4";
        case ClipFormat::kWebm: return "webm";
        case ClipFormat::kGif: return "gif";
    }
    return "mp4";
}

std::string ClipPath(const std::string& folder, const std::string& bossPath, ClipFrames frames, bool layer,
                     ClipFormat format) {
    const std::size_t slash = bossPath.rfind('/');
    std::string name = bossPath.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string path = folder.empty() ? std::string(".") : folder;
    if (path.back() != '/') path += '/';
    return path + name + "-frames" + std::to_string(frames.first) + "-" + std::to_string(frames.last) +
           (layer ? "-layer." : ".") + ClipExtension(format);
}
