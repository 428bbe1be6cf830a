#include "lab/host/fight_images.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "kit/kit.h"
#include "plugin/boss_plugin.h"
#include "sim/simulation.h"

namespace {

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, static_cast<std::size_t>(n));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The kit reads a backslash as '/'; so does the lookup.
std::string Slashed(const char* path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// failure, when given, receives why the image did not load, or "".
int LoadCached(FightImageCache* cache, const char* requested, const std::string& fallbackDir,
               std::string* failure = nullptr) {
    if (failure != nullptr) failure->clear();
    if (requested == nullptr) {
        if (failure != nullptr) *failure = "no path (null)";
        return -1;
    }
    std::string path = Slashed(requested);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && !path.empty() && path[0] != '/') {
        const std::string beside = fallbackDir + "/" + path;
        if (stat(beside.c_str(), &info) == 0) path = beside;
    }
    const bool exists = stat(path.c_str(), &info) == 0;
    for (const FightImage& image : cache->loaded) {
        if (exists && image.path == path && image.modified == info.st_mtime &&
            image.size == static_cast<long long>(info.st_size)) {
            return image.handle;
        }
    }
    const int handle = KitLoadImage(path.c_str(), 0);
    if (handle == -1 && failure != nullptr) *failure = KitLastImageFailureText();
    if (exists && handle != -1) {
        cache->loaded.push_back(
            FightImage{path, info.st_mtime, static_cast<long long>(info.st_size), handle});
    }
    return handle;
}

}  // namespace

void LoadFightGraphics(FightImageCache* cache, GraphicTable* table) {
    static const std::string exeDir = ExecutableDirectory();
    table->frame = LoadCached(cache, "Image/frame.png", exeDir);
    table->player = LoadCached(cache, "Image/player.png", exeDir);
    table->shot = LoadCached(cache, "Image/shot.png", exeDir);
    const char* bossImage = DLL_GetGraphicPath();
    cache->bossImageRequest = bossImage ? bossImage : "";
    table->boss = LoadCached(cache, bossImage, cache->bossDirectory, &cache->bossImageFailure);
    const char* bossShotImage = DLL_GetShotGraphicPath();
    cache->bossShotImageRequest = bossShotImage ? bossShotImage : "";
    table->bossShot = LoadCached(cache, bossShotImage, cache->bossDirectory, &cache->bossShotImageFailure);
    table->background = LoadCached(cache, "Image/back_ground.png", exeDir);
}
