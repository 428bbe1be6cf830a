// What a clip's name says of it, its frame rate and its threads: no
// encoder needed.
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "lab/media/clip_writer.h"

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

int DefaultClipJobs() {
    // The processors this process may use, which taskset or a container
    // may hold below the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(usable, 1, kClipMaxJobs);
}

ClipRate ClipFrameRate(ClipFormat format) {
    return format == ClipFormat::kGif ? ClipRate{50, 1} : ClipRate{1000, 17};
}

bool ClipFormatOfPath(const std::string& path, ClipFormat* format, std::string* error) {
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (extension == ".mp4") {
        *format = ClipFormat::kMp4;
    } else if (extension == ".webm") {
        *format = ClipFormat::kWebm;
    } else if (extension == ".gif") {
        *format = ClipFormat::kGif;
    } else {
        *error = path + ": a clip is .mp4, .webm or .gif" +
                 (extension.empty() ? std::string(", and this name has no extension")
                                    : ", not " + extension);
        return false;
    }
    return true;
}
