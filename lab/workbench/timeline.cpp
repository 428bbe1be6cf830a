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

TimelineSpan TimelineShown(const TimelineView& view, int frames) {
    frames = std::max(frames, 0);
    if (view.last < 0) return TimelineSpan{0, frames};
    const int width = std::min(std::max(view.last - view.first, kTimelineLeastFrames), frames);
    const int first = std::clamp(view.first, 0, std::max(frames - width, 0));
    return TimelineSpan{first, first + width};
}

void ZoomTimeline(TimelineView* view, int atFrame, float factor, int frames) {
    const TimelineSpan now = TimelineShown(*view, frames);
    const int width = now.last - now.first;
    const int wanted = static_cast<int>(static_cast<float>(width) * factor + 0.5f);
    if (wanted >= frames || frames <= kTimelineLeastFrames) {
        *view = TimelineView{};
        return;
    }
    const int next = std::max(wanted, kTimelineLeastFrames);
    // The frame under the pointer stays under it.
    const float share = width > 0 ? static_cast<float>(atFrame - now.first) / static_cast<float>(width) : 0.5f;
    const int first = atFrame - static_cast<int>(share * static_cast<float>(next) + 0.5f);
    view->first = std::clamp(first, 0, frames - next);
    view->last = view->first + next;
}

void FollowTimeline(TimelineView* view, int frame, int frames) {
    if (view->last < 0) return;
    const TimelineSpan span = TimelineShown(*view, frames);
    const int width = span.last - span.first;
    if (frame >= span.first && frame <= span.last) return;
    view->first = std::clamp(frame < span.first ? frame : frame - width, 0, std::max(frames - width, 0));
    view->last = view->first + width;
}

float TimelineX(const TimelineSpan& span, int frame, float left, float right) {
    const int width = std::max(span.last - span.first, 1);
    return left + (right - left) * static_cast<float>(frame - span.first) / static_cast<float>(width);
}

int TimelineFrameAt(const TimelineSpan& span, float x, float left, float right) {
    return span.first + TimelineFrameAt(x, left, right, span.last - span.first);
}
