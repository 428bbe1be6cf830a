// What an image file's header says it is, in the corpus manifest's words
// ("png-palette-4bit-interlaced", "jpeg-progressive-3c-2x2-exif6",
// "bmp-v5-16bit-bitfields", "tga-mapped-rle-8bit-map24-bottomleft",
// "dds-dxt5-mips7"). Read here on its own, not by the kit, so the corpus
// test knows the tool wrote the kind that was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string CorpusFileKind(const std::vector<std::uint8_t>& file);
