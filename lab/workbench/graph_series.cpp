#include "lab/workbench/graph_series.h"

#include <algorithm>

void ClearGraph(GraphSeries* series) {
    series->count = 0;
    series->next = 0;
}

void PushGraph(GraphSeries* series, float value) {
    series->values[series->next] = value;
    series->next = (series->next + 1) % kGraphFrames;
    if (series->count < kGraphFrames) ++series->count;
}

int GraphOldest(const GraphSeries* series) {
    return series->count < kGraphFrames ? 0 : series->next;
}

GraphFigures SummariseGraph(const GraphSeries* series, float* scratch) {
    if (series->count == 0) return GraphFigures{0.0f, 0.0f, 0.0f};
    double sum = 0.0;
    for (int i = 0; i < series->count; ++i) sum += series->values[i];
    // Until the ring is full its values are the first `count` slots.
    std::copy(series->values, series->values + series->count, scratch);
    float* middle = scratch + series->count / 2;
    std::nth_element(scratch, middle, scratch + series->count);
    const float max = *std::max_element(scratch, scratch + series->count);
    return GraphFigures{*middle, max, static_cast<float>(sum / series->count)};
}
