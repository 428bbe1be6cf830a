#include "lab/window/timeline.h"

#include <algorithm>

int TimelineTarget(TimelineMove move, int current, int last) {
    int target = current;
    switch (move) {
        case TimelineMove::BackOne: target = current - 1; break;
        case TimelineMove::BackSecond: target = current - kFramesPerSecond; break;
        case TimelineMove::ForwardSecond: target = current + kFramesPerSecond; break;
        case TimelineMove::ToStart: target = 0; break;
        case TimelineMove::ToEnd: target = last; break;
    }
    // Forward never goes past what was recorded; back never before frame 0.
    // A move forward from beyond the recording (cannot happen while the
    // session records every frame) stays put.
    return std::clamp(target, 0, std::max(last, current));
}
