// Nearest-neighbour scaling of the frame into a window's pixels.
#include "kit/frame_scale.h"

#include <algorithm>
#include <cstring>

#include "kit/kit.h"

FrameFit FitFrame(int targetWidth, int targetHeight) {
    FrameFit fit;
    if (targetWidth <= 0 || targetHeight <= 0) return fit;
    // The wider the target, the more its height limits the frame.
    if (static_cast<long long>(targetWidth) * kKitScreenHeight >=
        static_cast<long long>(targetHeight) * kKitScreenWidth) {
        fit.height = targetHeight;
        fit.width = static_cast<int>(static_cast<long long>(targetHeight) * kKitScreenWidth / kKitScreenHeight);
    } else {
        fit.width = targetWidth;
        fit.height = static_cast<int>(static_cast<long long>(targetWidth) * kKitScreenHeight / kKitScreenWidth);
    }
    fit.x = (targetWidth - fit.width) / 2;
    fit.y = (targetHeight - fit.height) / 2;
    return fit;
}

void MakeFrameScaleMap(FrameScaleMap* map, int targetWidth, int targetHeight) {
    map->targetWidth = std::clamp(targetWidth, 0, kFrameScaleMaxSide);
    map->targetHeight = std::clamp(targetHeight, 0, kFrameScaleMaxSide);
    map->fit = FitFrame(map->targetWidth, map->targetHeight);
    // The centre of each target pixel, mapped back, picks its source pixel.
    for (int x = 0; x < map->fit.width; ++x) {
        map->sourceColumn[x] = static_cast<std::uint16_t>(
            (static_cast<long long>(2 * x + 1) * kKitScreenWidth) / (2LL * map->fit.width));
    }
    for (int y = 0; y < map->fit.height; ++y) {
        map->sourceRow[y] = static_cast<std::uint16_t>(
            (static_cast<long long>(2 * y + 1) * kKitScreenHeight) / (2LL * map->fit.height));
    }
}

void ScaleFrameNearest(const FrameScaleMap* map, const std::uint32_t* frame, void* target, int pitchBytes) {
    const FrameFit& fit = map->fit;
    auto* base = static_cast<unsigned char*>(target);
    if (fit.width == kKitScreenWidth) {  // 1:1, as in a window: row by row
        for (int y = 0; y < fit.height; ++y) {
            std::memcpy(reinterpret_cast<std::uint32_t*>(base + static_cast<long>(fit.y + y) * pitchBytes) + fit.x,
                        frame + static_cast<long>(y) * kKitScreenWidth, kKitScreenWidth * sizeof(std::uint32_t));
        }
        return;
    }
    const std::uint32_t* previousRow = nullptr;
    int previousSource = -1;
    for (int y = 0; y < fit.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<long>(fit.y + y) * pitchBytes) + fit.x;
        const int source = map->sourceRow[y];
        if (source == previousSource) {
            std::memcpy(row, previousRow, static_cast<size_t>(fit.width) * sizeof(std::uint32_t));
        } else {
            const std::uint32_t* from = frame + static_cast<long>(source) * kKitScreenWidth;
            for (int x = 0; x < fit.width; ++x) row[x] = from[map->sourceColumn[x]];
        }
        previousRow = row;
        previousSource = source;
    }
}
