#include "lab/workbench/graph_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lab/workbench/graph_series.h"
#include "lab/workbench/timeline.h"

namespace {

constexpr float kLogTopUs = 100000.0f;  // 100 ms
constexpr int kFramesPerTick = 100;
constexpr int kPassSecondsPerLabel = 2;

float LogOf(float us) { return std::log10(1.0f + std::max(us, 0.0f)); }

void AddTick(GraphTick* ticks, int* count, float at, const char* label) {
    if (*count >= kMaxGraphTicks) return;
    GraphTick& tick = ticks[(*count)++];
    tick.at = at;
    std::snprintf(tick.label, sizeof tick.label, "%s", label);
}

// A round value in as few characters as it takes: 0.5, 20, 500 us, 2.5 ms,
// 5k; the plot's left margin is as wide as "500 us".
void FormatValue(float value, const char* unit, char* out, std::size_t size) {
    const bool withUnit = unit[0] != '\0';
    if (std::strcmp(unit, "us") == 0 && value >= 1000.0f) {
        std::snprintf(out, size, "%g ms", static_cast<double>(value / 1000.0f));
    } else if (!withUnit && value >= 1000.0f) {
        std::snprintf(out, size, "%gk", static_cast<double>(value / 1000.0f));
    } else {
        std::snprintf(out, size, "%g%s%s", static_cast<double>(value), withUnit ? " " : "", unit);
    }
}

}  // namespace

GraphAxis LinearGraphAxis(float max, const char* unit) {
    GraphAxis axis{};
    axis.scale = GraphScale::kLinear;
    float top = 1.0f;
    if (std::isfinite(max) && max > 1.0f) {
        const float decade = std::pow(10.0f, std::floor(std::log10(max)));
        top = max <= decade ? decade : max <= 2 * decade ? 2 * decade : max <= 5 * decade ? 5 * decade : 10 * decade;
    }
    axis.top = top;
    AddTick(axis.ticks, &axis.tickCount, 0.0f, "0");
    char label[24];
    FormatValue(top / 2, unit, label, sizeof label);
    AddTick(axis.ticks, &axis.tickCount, 0.5f, label);
    FormatValue(top, unit, label, sizeof label);
    AddTick(axis.ticks, &axis.tickCount, 1.0f, label);
    return axis;
}

GraphAxis MicrosecondLogAxis() {
    GraphAxis axis{};
    axis.scale = GraphScale::kLog;
    axis.top = kLogTopUs;
    for (float us = 1.0f; us <= kLogTopUs; us *= 10.0f) {
        const char* label = us == 10.0f ? "10 us" : us == 1000.0f ? "1 ms" : "";
        AddTick(axis.ticks, &axis.tickCount, GraphAxisAt(&axis, us), label);
    }
    return axis;
}

float GraphAxisAt(const GraphAxis* axis, float value) {
    if (!(value > 0.0f)) return 0.0f;  // NaN too
    const float at = axis->scale == GraphScale::kLog ? LogOf(value) / LogOf(axis->top) : value / axis->top;
    return std::min(at, 1.0f);
}

GraphTimeAxis MakeGraphTimeAxis(GraphTime time) {
    GraphTimeAxis axis{};
    const int every = time == GraphTime::kFrames ? kFramesPerTick : kFramesPerSecond;
    for (int n = 0; n * every < kGraphFrames; ++n) {
        char label[24] = "";
        if (n == 0) {
            std::snprintf(label, sizeof label, "now");
        } else if (time == GraphTime::kFrames) {
            std::snprintf(label, sizeof label, "-%d", n * every);
        } else if (n % kPassSecondsPerLabel == 0) {
            std::snprintf(label, sizeof label, "-%d s", n);
        }
        AddTick(axis.ticks, &axis.tickCount, GraphTimeAt(n * every), label);
    }
    return axis;
}

float GraphTimeAt(int ago) {
    return 1.0f - static_cast<float>(ago) / static_cast<float>(kGraphFrames - 1);
}
