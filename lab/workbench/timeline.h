// The timeline's arithmetic: where a jump lands, and which stretches of the
// session get a hit mark at the width the timeline is drawn.
#pragma once

// A second of frames at the bench's rhythm (1000 / 17 = 58.8, rounded).
inline constexpr int kFramesPerSecond = 59;

enum class TimelineMove { kBackOne, kBackSecond, kForwardSecond, kToStart, kToEnd };

// The frame a move lands on from `current`, within 0 and `last` (the last
// frame the session has input for). Forward moves replay recorded input, so
// they stop at `last`.
int TimelineTarget(TimelineMove move, int current, int last);

// Marks for a timeline `binCount` wide over frames 1..frames: bin b gets the
// hits of the frames it covers, summed. `hitsAt(frame)` gives one frame's
// hits (both ways); frames are 1-based as the frame counter shows them.
template <class HitsAt>
void BinHitMarks(int frames, HitsAt hitsAt, int* bins, int binCount) {
    for (int b = 0; b < binCount; ++b) bins[b] = 0;
    if (frames <= 0 || binCount <= 0) return;
    for (int frame = 1; frame <= frames; ++frame) {
        const long long b = static_cast<long long>(frame - 1) * binCount / frames;
        bins[b] += hitsAt(frame);
    }
}

// The frame under x on a timeline drawn from `left` to `right` over frames
// 0..frames, nearest first; x beyond either end gives that end's frame.
int TimelineFrameAt(float x, float left, float right, int frames);

// The stretch of frames the timeline shows: all of them, or a part zoomed
// in on (a long session's marks would merge into one bar).
struct TimelineView {
    int first = 0;
    int last = -1;  // -1: always to the session's last frame
};

struct TimelineSpan {
    int first;
    int last;  // > first, unless the session has no frames
};

// The frames shown, within 0..frames; the whole session when not zoomed.
TimelineSpan TimelineShown(const TimelineView& view, int frames);
// Zooms by `factor` (below 1 in, above 1 out) keeping `atFrame` where it is
// on the timeline; out to the whole session clears the zoom. At least
// kTimelineLeastFrames are always shown.
inline constexpr int kTimelineLeastFrames = 60;
void ZoomTimeline(TimelineView* view, int atFrame, float factor, int frames);
// Keeps `frame` in view, moving the stretch shown (not its width) when it
// falls outside: the timeline follows the fight while zoomed.
void FollowTimeline(TimelineView* view, int frame, int frames);
// Where `frame` lies between left and right, and the frame under x.
float TimelineX(const TimelineSpan& span, int frame, float left, float right);
int TimelineFrameAt(const TimelineSpan& span, float x, float left, float right);
