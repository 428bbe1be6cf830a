// BMP, JPEG, PNG and TGA go through SDL2_image; DDS, which it lacks, through
// our own reader.
#include "kit/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <utility>

#include "kit/image_dds.h"
#include "kit/image_header.h"

namespace {

bool g_imageLibraryStarted = false;

// BMP needs no start-up; PNG and JPEG support is started on first use so a
// bench with only BMP images never loads those libraries.
void StartImageLibrary() {
    if (g_imageLibraryStarted) return;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    g_imageLibraryStarted = true;
}

SDL_Surface* DecodeWithSdl(KitImageFormat format, const std::uint8_t* data, std::size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) return nullptr;
    switch (format) {
        case KitImageFormat::kPng: StartImageLibrary(); return IMG_LoadTyped_RW(rw, 1, "PNG");
        case KitImageFormat::kJpeg: StartImageLibrary(); return IMG_LoadTyped_RW(rw, 1, "JPG");
        case KitImageFormat::kBmp: return IMG_LoadTyped_RW(rw, 1, "BMP");
        case KitImageFormat::kTga: {
            SDL_Surface* surface = IMG_LoadTGA_RW(rw);
            SDL_RWclose(rw);
            return surface;
        }
        default: SDL_RWclose(rw); return nullptr;
    }
}

bool CopySurface(SDL_Surface* decoded, KitImage* out) {
    // An alpha channel, or a colour key (a palette entry marked see-through),
    // both make the image one with alpha; the conversion below turns the key
    // into alpha 0.
    const bool hasAlpha = decoded->format->Amask != 0 || SDL_HasColorKey(decoded);
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    if (argb == nullptr) return false;
    KitImage image;
    image.width = argb->w;
    image.height = argb->h;
    image.hasAlpha = hasAlpha;
    image.pixels.resize(std::size_t(argb->w) * argb->h);
    const bool locked = SDL_LockSurface(argb) == 0;
    if (locked) {
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(argb->pixels) + std::size_t(y) * argb->pitch;
            std::uint32_t* dst = image.pixels.data() + std::size_t(y) * argb->w;
            std::memcpy(dst, row, std::size_t(argb->w) * 4);
            if (!hasAlpha) {
                for (int x = 0; x < argb->w; ++x) dst[x] |= 0xFF000000u;
            }
        }
        SDL_UnlockSurface(argb);
    }
    SDL_FreeSurface(argb);
    if (!locked) return false;
    *out = std::move(image);
    return true;
}

}  // namespace

bool KitDecodeImage(const std::uint8_t* data, std::size_t size, KitImage* out) {
    const KitImageFormat format = KitDetectImageFormat(data, size);
    long long width = 0, height = 0;
    if (!KitReadClaimedSize(format, data, size, &width, &height)) return false;
    if (!KitImageSizeAcceptable(width, height)) return false;

    if (format == KitImageFormat::kDds) return KitDecodeDds(data, size, out);
    if (format == KitImageFormat::kTga && !KitTgaHoldsAllPixels(data, size, width, height)) return false;
    if (format == KitImageFormat::kJpeg && !KitJpegHasEnd(data, size)) return false;

    SDL_Surface* decoded = DecodeWithSdl(format, data, size);
    if (decoded == nullptr) return false;
    // The decoder's idea of the size is the one that counts; it must still be
    // within the limit the header was checked against.
    const bool ok = KitImageSizeAcceptable(decoded->w, decoded->h) && CopySurface(decoded, out);
    SDL_FreeSurface(decoded);
    return ok;
}

void KitQuitImageDecoders() {
    if (!g_imageLibraryStarted) return;
    IMG_Quit();
    g_imageLibraryStarted = false;
}
