// clip_writer.h's calls, made through the encoder module's table (see
// clip_encoder.h). The module is loaded once, on the first OpenClip, and
// stays loaded: a clip being written holds pointers into it.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "lab/media/clip_encoder.h"
#include "lab/media/clip_writer.h"

// Defined when the program links the encoder in; null otherwise.
extern "C" const ClipEncoderCalls* VeldrakeClipEncoder() __attribute__((weak));

namespace {

std::mutex g_loading;
const ClipEncoderCalls* g_calls = nullptr;

// The module sits beside the running program, as the lab is built and as it
// is installed.
std::string ModulePath() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : program.parent_path()) / kClipEncoderModule).string();
}

const ClipEncoderCalls* LoadedCalls(std::string* error) {
    const std::lock_guard<std::mutex> hold(g_loading);
    if (g_calls != nullptr) return g_calls;
    if (VeldrakeClipEncoder != nullptr) return g_calls = VeldrakeClipEncoder();
    const std::string path = ModulePath();
    // A failed load is not remembered: a module installed meanwhile is found
    // on the next clip.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        *error = "cannot load the video encoder (" + std::string(why != nullptr ? why : path) + ")";
        return nullptr;
    }
    using Entry = const ClipEncoderCalls* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "VeldrakeClipEncoder"));
    const ClipEncoderCalls* calls = entry != nullptr ? entry() : nullptr;
    if (calls == nullptr || calls->version != kClipEncoderVersion) {
        dlclose(module);
        *error = "the video encoder " + path + " is from another build of the lab: reinstall the lab";
        return nullptr;
    }
    return g_calls = calls;
}

}  // namespace

ClipWriter* OpenClip(const std::string& path, int scale, std::string* error, int jobs) {
    // The name and the scale are checked first: a bad one is reported the
    // same with or without the encoder.
    ClipFormat format{};
    if (!ClipFormatOfPath(path, &format, error)) return nullptr;
    const ClipEncoderCalls* calls = LoadedCalls(error);
    if (calls == nullptr) {
        *error = path + ": " + *error;
        return nullptr;
    }
    return calls->open(path, scale, jobs, error);
}

// A writer exists only once the calls are loaded.
bool AddClipFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    return g_calls->addFrame(clip, pixels, error);
}

int ClipFramesAdded(const ClipWriter* clip) { return g_calls->framesAdded(clip); }

bool FinishClip(ClipWriter* clip, std::string* error, const ClipProgress& progress) {
    return g_calls->finish(clip, error, progress);
}

void AbandonClip(ClipWriter* clip) {
    if (clip != nullptr) g_calls->abandon(clip);
}
