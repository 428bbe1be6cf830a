// PNG and JPEG go through our own readers on libpng and libjpeg, DDS through
// our own decoder; BMP and TGA through SDL2_image.
#include "kit/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <utility>

#include "kit/image_dds.h"
#include "kit/image_header.h"
#include "kit/image_jpeg.h"
#include "kit/image_png.h"

namespace {

SDL_Surface* DecodeWithSdl(KitImageFormat format, const std::uint8_t* data, std::size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (rw == nullptr) return nullptr;
    SDL_Surface* surface = nullptr;
    if (format == KitImageFormat::kBmp) surface = IMG_LoadBMP_RW(rw);
    else if (format == KitImageFormat::kTga) surface = IMG_LoadTGA_RW(rw);
    SDL_RWclose(rw);
    return surface;
}

// Blits straight into the image's own pixels: no converted copy of the
// surface is made on the way.
bool CopySurface(SDL_Surface* decoded, bool declaredAlpha, KitImage* out) {
    // Alpha the file declares counts only if the decoder kept it; a colour
    // key (a palette entry marked see-through) is alpha too, and the blit
    // leaves its pixels at 0, fully transparent.
    const bool hasAlpha = declaredAlpha && (decoded->format->Amask != 0 || SDL_HasColorKey(decoded));
    KitImage image;
    image.width = decoded->w;
    image.height = decoded->h;
    image.hasAlpha = hasAlpha;
    image.pixels.assign(std::size_t(decoded->w) * decoded->h, 0);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), decoded->w, decoded->h, 32,
                                                             decoded->w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (target == nullptr) return false;
    SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_NONE);
    const bool copied = SDL_BlitSurface(decoded, nullptr, target, nullptr) == 0;
    SDL_FreeSurface(target);
    if (!copied) return false;
    // Whatever the fourth byte held, an image without alpha is opaque.
    if (!hasAlpha) {
        for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    }
    *out = std::move(image);
    return true;
}

// release, when given, holds data; it is emptied once the data are no longer
// needed.
bool Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* release, KitImage* out) {
    const KitImageFormat format = KitDetectImageFormat(data, size);
    long long width = 0, height = 0;
    if (!KitReadClaimedSize(format, data, size, &width, &height)) return false;
    if (!KitImageSizeAcceptable(width, height)) return false;

    switch (format) {
        case KitImageFormat::kPng: return KitDecodePng(data, size, out);
        case KitImageFormat::kJpeg: return KitJpegHasEnd(data, size) && KitDecodeJpeg(data, size, out);
        case KitImageFormat::kDds: return KitDecodeDds(data, size, out);
        case KitImageFormat::kTga:
            if (!KitTgaHoldsAllPixels(data, size, width, height)) return false;
            break;
        case KitImageFormat::kBmp: break;
        case KitImageFormat::kUnknown: return false;
    }

    const bool declaredAlpha = format == KitImageFormat::kBmp ? KitBmpDeclaresAlpha(data, size)
                                                              : KitTgaDeclaresAlpha(data, size);
    SDL_Surface* decoded = DecodeWithSdl(format, data, size);
    if (release != nullptr) std::vector<std::uint8_t>().swap(*release);
    if (decoded == nullptr) return false;
    // The decoder's idea of the size is the one that counts; it must still be
    // within the limit the header was checked against.
    const bool ok = KitImageSizeAcceptable(decoded->w, decoded->h) && CopySurface(decoded, declaredAlpha, out);
    SDL_FreeSurface(decoded);
    return ok;
}

}  // namespace

bool KitDecodeImage(const std::uint8_t* data, std::size_t size, KitImage* out) {
    return Decode(data, size, nullptr, out);
}

bool KitDecodeImageFile(std::vector<std::uint8_t>&& bytes, KitImage* out) {
    std::vector<std::uint8_t> held = std::move(bytes);
    return Decode(held.data(), held.size(), &held, out);
}

void KitQuitImageDecoders() {}
