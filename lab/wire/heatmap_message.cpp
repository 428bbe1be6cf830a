#include "lab/wire/heatmap_message.h"

#include <cstdint>
#include <cstring>

#include "kit/kit.h"

namespace {

template <class T> void Put(std::string* out, const T& value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> void PutVector(std::string* out, const std::vector<T>& values) {
    Put(out, static_cast<std::uint64_t>(values.size()));
    if (!values.empty()) out->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

struct Reader {
    const char* at;
    const char* end;
    template <class T> bool Get(T* value) {
        if (static_cast<std::size_t>(end - at) < sizeof(T)) return false;
        std::memcpy(value, at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    template <class T> bool GetVector(std::vector<T>* values, std::uint64_t most) {
        std::uint64_t count = 0;
        if (!Get(&count) || count > most || count * sizeof(T) > static_cast<std::uint64_t>(end - at)) return false;
        values->resize(count);
        // An empty vector's data() may be null, which memcpy must not get.
        if (count > 0) std::memcpy(values->data(), at, count * sizeof(T));
        at += count * sizeof(T);
        return true;
    }
};

}  // namespace

std::string EncodeHeatmap(const Heatmap& heatmap) {
    std::string out;
    Put(&out, heatmap.frames);
    Put(&out, heatmap.backdropFrame);
    Put(&out, heatmap.backdropShots);
    PutVector(&out, heatmap.shotCells);
    PutVector(&out, heatmap.playerPath);
    PutVector(&out, heatmap.hitsOnPlayer);
    PutVector(&out, heatmap.backdrop);
    return out;
}

bool DecodeHeatmap(const char* data, std::size_t size, Heatmap* heatmap) {
    Reader r{data, data + size};
    Heatmap h;
    const std::uint64_t cells = static_cast<std::uint64_t>(kHeatmapColumns) * kHeatmapRows;
    if (!r.Get(&h.frames) || !r.Get(&h.backdropFrame) || !r.Get(&h.backdropShots) ||
        !r.GetVector(&h.shotCells, cells) || h.shotCells.size() != cells ||
        !r.GetVector(&h.playerPath, size) || !r.GetVector(&h.hitsOnPlayer, size) ||
        !r.GetVector(&h.backdrop, static_cast<std::uint64_t>(kKitScreenWidth) * kKitScreenHeight) || r.at != r.end) {
        return false;
    }
    *heatmap = std::move(h);
    return true;
}
