// Reads a clip back with the same FFmpeg libraries that wrote it: its size,
// rate and frame count, and every frame as 0x00RRGGBB pixels, converted with
// the colour matrix and range the stream declares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DecodedClip {
    std::string error;  // empty when the clip could be read to its end
    std::string codec;  // FFmpeg's short name: h264, vp9, gif
    int width = 0;
    int height = 0;
    int frames = 0;
    // The stream's declared average rate, and the time from each frame to
    // the next as the timestamps say (seconds).
    int rateNumerator = 0;
    int rateDenominator = 0;
    std::vector<double> frameSeconds;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> last;
};

// onFrame, when given, sees every frame in order (index, width * height pixels).
DecodedClip DecodeClip(const std::string& path,
                       const std::function<void(int, const std::vector<std::uint32_t>&)>& onFrame = {});
