// The axes of the Graphs tab's plots: where a value sits on a plot, and the
// ticks and labels of both axes. Plain arithmetic, no window.
#pragma once

// Each frame's export may take the whole pass; the plots of export times
// draw this budget as a line.
inline constexpr float kGraphBudgetUs = 17000.0f;
inline constexpr const char* kGraphBudgetLabel = "17 ms";

enum class GraphScale {
    kLinear,  // 0 to a round value above the largest
    kLog,     // microseconds as log10(1 + v), 0 to 100 ms: decades apart evenly
};

struct GraphTick {
    float at;        // share of the axis: 0 bottom or oldest, 1 top or newest
    char label[24];  // empty for a tick drawn without a label
};

inline constexpr int kMaxGraphTicks = 12;

struct GraphAxis {
    GraphScale scale;
    float top;  // the value at the top of the plot
    int tickCount;
    GraphTick ticks[kMaxGraphTicks];
};

// 0 to the smallest of 1, 2 or 5 times a power of ten at or above `max`
// (1 at least), ticks at 0, the half and the top, labelled with the unit
// ("us" values of a millisecond and more read in ms, counts in thousands
// as 5k).
GraphAxis LinearGraphAxis(float max, const char* unit);

// Microseconds on a log scale, 0 to 100 ms: a tick at every decade from 1 us,
// labels at 10 us and 1 ms, which leave room for the budget's own label.
GraphAxis MicrosecondLogAxis();

// How far up the plot `value` sits, 0 to 1; values past the top stay at it.
float GraphAxisAt(const GraphAxis* axis, float value);

// The time axis, newest at the right over kGraphFrames values.
enum class GraphTime {
    kFrames,  // one value a frame: ticks every 100 frames ago
    kPasses,  // one value a window pass: ticks every second ago, at 17 ms a pass
};

struct GraphTimeAxis {
    int tickCount;
    GraphTick ticks[kMaxGraphTicks];
};

GraphTimeAxis MakeGraphTimeAxis(GraphTime time);

// Where the value `ago` values back from the newest sits, 0 (oldest the ring
// holds) to 1 (newest).
float GraphTimeAt(int ago);
