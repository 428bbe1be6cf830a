// A small PNG writer: 8-bit RGB or RGBA, zlib-compressed, with a filter
// chosen per row. Used by the image generator and by tests that need image
// files; it pulls in zlib and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height values 0xAARRGGBB, row by row. With alpha clear the
// top byte is ignored and the file is RGB.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint32_t* pixels, bool alpha);

// Encodes and writes; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels, bool alpha);
