/*
 * Turns an array of packed 32-bit pixels into a complete PNG held in memory, and can save it to
 * disk. The pixels are unpacked to bytes and filtered row by row, then the whole result is
 * deflated as one zlib stream and wrapped in a single IDAT chunk between IHDR and IEND. The file
 * is built in full before the output path is opened, so an encoding failure leaves the disk
 * untouched.
 */
#include "tools/png_write.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

void PutBe32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v >> 24));
    out->push_back(static_cast<std::uint8_t>(v >> 16));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
    out->push_back(static_cast<std::uint8_t>(v));
}

// The length field counts only the data, while the CRC covers the four type bytes plus the data. A
// 13-byte IHDR therefore stores length 13 and a CRC over 17 bytes.
void PutChunk(std::vector<std::uint8_t>* out, const char* type, const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    const uLong crc = crc32(0, out->data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutBe32(out, static_cast<std::uint32_t>(crc));
}

// Picks the neighbour nearest to a + b - c. With a=10, b=20, c=15 the estimate is 15, so c wins.
// Ties must resolve in the order a, b, c, because decoders repeat the same choice.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The five PNG filters applied to one row; bpp bytes per pixel.
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int bpp,
               std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        // The left neighbour is the same channel one pixel back, hence bpp bytes. Neighbours
        // outside the image count as 0.
        const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = (above && i >= std::size_t(bpp)) ? above[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
        }
        // The difference wraps modulo 256: 5 minus a prediction of 10 is stored as 251, and a
        // decoder adding 10 back gets 5 again.
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The usual heuristic: the filter whose output, read as signed bytes, sums
// smallest tends to compress best.
std::vector<std::uint8_t> FilteredScanlines(int width, int height, const std::uint32_t* pixels, bool alpha) {
    const int bpp = alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(width) * bpp;
    std::vector<std::uint8_t> raw(rowBytes * height);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        std::uint8_t* p = raw.data() + i * bpp;
        p[0] = static_cast<std::uint8_t>(pixels[i] >> 16);
        p[1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        p[2] = static_cast<std::uint8_t>(pixels[i]);
        if (alpha) p[3] = static_cast<std::uint8_t>(pixels[i] >> 24);
    }
    std::vector<std::uint8_t> out;
    out.reserve((rowBytes + 1) * height);
    std::vector<std::uint8_t> trial(rowBytes), best(rowBytes);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = raw.data() + y * rowBytes;
        // Prediction uses the unfiltered row above, which is what a decoder has already rebuilt by
        // then.
        const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        long bestCost = -1;
        int bestType = 0;
        for (int type = 0; type < 5; ++type) {
            FilterRow(type, row, above, rowBytes, bpp, trial.data());
            long cost = 0;
            // 255 stands for -1 and so costs 1, not 255.
            for (std::uint8_t v : trial) cost += v < 128 ? v : 256 - v;
            // The strict comparison keeps the lowest filter number on a tie.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestType = type;
                // Swapping avoids a copy. Both buffers hold rowBytes bytes, and the next FilterRow
                // call overwrites all of trial.
                best.swap(trial);
            }
        }
        out.push_back(static_cast<std::uint8_t>(bestType));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::uint32_t* pixels, bool alpha) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBe32(&header, static_cast<std::uint32_t>(width));
    PutBe32(&header, static_cast<std::uint32_t>(height));
    header.push_back(8);               // bits per channel
    header.push_back(alpha ? 6 : 2);   // RGBA or RGB
    header.push_back(0);               // deflate
    header.push_back(0);               // adaptive filtering
    header.push_back(0);               // not interlaced
    PutChunk(&png, "IHDR", header);

    const std::vector<std::uint8_t> scanlines = FilteredScanlines(width, height, pixels, alpha);
    uLongf packedSize = compressBound(static_cast<uLong>(scanlines.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, scanlines.data(), static_cast<uLong>(scanlines.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    // compress2 has replaced the upper bound in packedSize with the real size; without this trim
    // the chunk would carry trailing padding.
    packed.resize(packedSize);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels, bool alpha) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, pixels, alpha);
    // A successful encode holds at least the signature, so empty can only mean failure.
    if (png.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that it runs even after a short write; it can also report an error
    // from flushing buffered data.
    return std::fclose(file) == 0 && written;
}
