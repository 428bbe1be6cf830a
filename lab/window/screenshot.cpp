#include "lab/window/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>

#include "kit/kit.h"

bool SaveFramePng(const std::string& path, std::string* error) {
    // The surface only borrows the kit's pixels: nothing is copied.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(KitFramePixels()), kKitScreenWidth, kKitScreenHeight, 32,
        kKitScreenWidth * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) {
        *error = std::string("cannot wrap the frame: ") + SDL_GetError();
        return false;
    }
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const bool written = IMG_SavePNG(surface, temporary.c_str()) == 0;
    SDL_FreeSurface(surface);
    if (!written) {
        *error = "cannot write " + path + ": " + IMG_GetError();
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": the finished file could not be moved into place";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string ScreenshotPath(const std::string& folder, const std::string& bossPath, int frame) {
    const std::size_t slash = bossPath.rfind('/');
    std::string name = bossPath.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return (folder.empty() ? std::string(".") : folder) + "/" + name + "-frame" +
           std::to_string(frame) + ".png";
}
