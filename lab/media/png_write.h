// Writing PNG files through libpng: 8-bit RGB or RGBA. The lab's frames and
// pictures, the image generators and tests that need image files use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How hard zlib works: the smallest file (for images kept in the tree), or
// quickly (a run's frames, where a file every frame must not hold the run up).
enum class PngEffort { kSmallest, kQuick };

// pixels: width * height values 0xAARRGGBB, row by row. With alpha clear the
// top byte is ignored and the file is RGB. Empty when libpng fails.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint32_t* pixels, bool alpha,
                                    PngEffort effort = PngEffort::kSmallest);

// Encodes and writes through a temporary file beside the target, renamed
// over it at the end, so a failed write leaves no half-written file. False
// when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels, bool alpha,
              PngEffort effort = PngEffort::kSmallest);
