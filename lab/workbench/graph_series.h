// The figures the graphs show: one value per frame over the last 10 s of
// frames at the bench's rhythm, in a fixed ring that never allocates.
#pragma once

// 10 s of 17 ms passes.
inline constexpr int kGraphFrames = 589;

struct GraphSeries {
    float values[kGraphFrames];
    int count;  // values held, up to kGraphFrames
    int next;   // where the next value goes
};

void ClearGraph(GraphSeries* series);
void PushGraph(GraphSeries* series, float value);

// The oldest value's index in `values`, for a plot that reads the ring in
// order (ImGui's PlotLines takes it as its offset).
int GraphOldest(const GraphSeries* series);

struct GraphFigures {
    float median;  // the upper median for an even count; 0 when empty
    float max;
    float mean;
};

// `scratch` holds at least kGraphFrames floats; the ring is left as it is.
GraphFigures SummariseGraph(const GraphSeries* series, float* scratch);
