#include "lab/workbench/timeline.h"

#include <algorithm>

int TimelineTarget(TimelineMove move, int current, int last) {
    int target = current;
    switch (move) {
        case TimelineMove::kBackOne: target = current - 1; break;
        case TimelineMove::kBackSecond: target = current - kFramesPerSecond; break;
        case TimelineMove::kForwardSecond: target = current + kFramesPerSecond; break;
        case TimelineMove::kToStart: target = 0; break;
        case TimelineMove::kToEnd: target = last; break;
    }
    // Forward never goes past what was recorded; back never before frame 0.
    // A move forward from beyond the recording (cannot happen while the
    // session records every frame) stays put.
    return std::clamp(target, 0, std::max(last, current));
}

int TimelineFrameAt(float x, float left, float right, int frames) {
    if (frames <= 0 || right <= left) return 0;
    const float share = std::clamp((x - left) / (right - left), 0.0f, 1.0f);
    return std::clamp(static_cast<int>(share * static_cast<float>(frames) + 0.5f), 0, frames);
}
