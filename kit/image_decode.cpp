// PNG and JPEG go through our own readers on libpng and libjpeg, DDS through
// our own decoder; BMP and TGA through SDL2_image.
#include "kit/image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <string>
#include <utility>

#include "kit/image_channel.h"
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

// A BMP's pixels packed in 2 to 4 bytes with channel masks, read through our
// own channels: SDL's blit widens a 5-bit channel by scaling down (4 reads
// 32), where ImageMagick, and so the kit, repeats its bits (4 reads 33).
void ReadPackedSurface(const SDL_Surface* decoded, KitImage* image) {
    const SDL_PixelFormat* format = decoded->format;
    const KitChannel red(format->Rmask, KitWiden::kRepeatBits), green(format->Gmask, KitWiden::kRepeatBits),
        blue(format->Bmask, KitWiden::kRepeatBits), alpha(format->Amask, KitWiden::kRepeatBits);
    auto argb = [&](std::uint32_t p) {
        return (alpha.Read(p, 255) << 24) | (red.Read(p, 0) << 16) | (green.Read(p, 0) << 8) | blue.Read(p, 0);
    };
    const int bytes = format->BytesPerPixel;
    // A 16-bit picture larger than the table is read through a table of
    // every pixel value: half the time of reading each pixel's channels.
    std::vector<std::uint32_t> table;
    if (bytes == 2 && std::size_t(decoded->w) * decoded->h > 65536) {
        table.resize(65536);
        for (std::uint32_t v = 0; v < 65536; ++v) table[v] = argb(v);
    }
    for (int y = 0; y < decoded->h; ++y) {
        const auto* src = static_cast<const std::uint8_t*>(decoded->pixels) + std::size_t(y) * decoded->pitch;
        std::uint32_t* dst = image->pixels.data() + std::size_t(y) * decoded->w;
        if (!table.empty()) {
            for (int x = 0; x < decoded->w; ++x, src += 2) dst[x] = table[src[0] | (src[1] << 8)];
            continue;
        }
        for (int x = 0; x < decoded->w; ++x, src += bytes) {
            std::uint32_t p = 0;
            for (int i = 0; i < bytes; ++i) p |= std::uint32_t(src[i]) << (8 * i);
            dst[x] = argb(p);
        }
    }
}

// Everything else (palettes, TGA, whose 16-bit pixels ImageMagick scales
// down as SDL does) is blitted straight into the image's own pixels: no
// converted copy of the surface is made on the way.
bool BlitSurface(SDL_Surface* decoded, KitImage* image) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(image->pixels.data(), decoded->w, decoded->h, 32,
                                                             decoded->w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (target == nullptr) return false;
    SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_NONE);
    const bool copied = SDL_BlitSurface(decoded, nullptr, target, nullptr) == 0;
    SDL_FreeSurface(target);
    return copied;
}

bool CopySurface(SDL_Surface* decoded, KitImageFormat format, bool declaredAlpha, KitImage* out) {
    // Alpha the file declares counts only if the decoder kept it; a colour
    // key (a palette entry marked see-through) is alpha too, and the blit
    // leaves its pixels at 0, fully transparent.
    const bool hasAlpha = declaredAlpha && (decoded->format->Amask != 0 || SDL_HasColorKey(decoded));
    KitImage image;
    image.width = decoded->w;
    image.height = decoded->h;
    image.hasAlpha = hasAlpha;
    image.pixels.assign(std::size_t(decoded->w) * decoded->h, 0);
    const bool packed = decoded->format->palette == nullptr && decoded->format->BytesPerPixel >= 2 &&
                        !SDL_HasColorKey(decoded) && !SDL_MUSTLOCK(decoded);
    if (format == KitImageFormat::kBmp && packed) {
        ReadPackedSurface(decoded, &image);
    } else if (!BlitSurface(decoded, &image)) {
        return false;
    }
    // Whatever the fourth byte held, an image without alpha is opaque.
    if (!hasAlpha) {
        for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    }
    *out = std::move(image);
    return true;
}

// release, when given, holds data; it is emptied once the data are no longer
// needed.
bool Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* release, KitImage* out,
            KitImageFault* fault) {
    const KitImageFormat format = KitDetectImageFormat(data, size);
    // SDL_image's probe takes a JPEG for one only when its markers run to
    // the end of the image; one that starts like a JPEG is a damaged JPEG.
    if (format == KitImageFormat::kUnknown && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return KitFail(fault, KitImageFailure::kDamaged,
                       KitJpegHasEnd(data, size) ? "damaged JPEG: broken marker segments" : "damaged JPEG: cut short");
    }
    if (format == KitImageFormat::kUnknown) {
        const std::string other = KitOtherImageFormatName(data, size);
        return KitFail(fault, KitImageFailure::kUnsupportedFormat,
                       other.empty() ? "unsupported format" : "unsupported format (" + other + ")");
    }
    const std::string name = KitImageFormatName(format);
    long long width = 0, height = 0;
    if (!KitReadClaimedSize(format, data, size, &width, &height)) {
        return KitFail(fault, KitImageFailure::kDamaged, "damaged " + name + ": no usable size in its header");
    }
    if (!KitCheckImageSize(width, height, fault)) return false;

    switch (format) {
        case KitImageFormat::kPng: return KitDecodePng(data, size, out, fault);
        case KitImageFormat::kJpeg:
            if (!KitJpegHasEnd(data, size)) return KitFail(fault, KitImageFailure::kDamaged, "damaged JPEG: cut short");
            return KitDecodeJpeg(data, size, out, fault);
        case KitImageFormat::kDds: return KitDecodeDds(data, size, out, fault);
        case KitImageFormat::kTga:
            if (!KitTgaHoldsAllPixels(data, size, width, height)) {
                return KitFail(fault, KitImageFailure::kDamaged, "damaged TGA: cut short");
            }
            break;
        case KitImageFormat::kBmp: break;
        case KitImageFormat::kUnknown: return false;
    }

    const bool declaredAlpha = format == KitImageFormat::kBmp ? KitBmpDeclaresAlpha(data, size)
                                                              : KitTgaDeclaresAlpha(data, size);
    SDL_Surface* decoded = DecodeWithSdl(format, data, size);
    if (release != nullptr) std::vector<std::uint8_t>().swap(*release);
    if (decoded == nullptr) {
        return KitFail(fault, KitImageFailure::kDamaged, "damaged " + name + ": " + SDL_GetError());
    }
    // The decoder's idea of the size is the one that counts; it must still be
    // within the limit the header was checked against.
    bool ok = KitCheckImageSize(decoded->w, decoded->h, fault);
    if (ok && !CopySurface(decoded, format, declaredAlpha, out)) {
        ok = KitFail(fault, KitImageFailure::kDamaged, "damaged " + name + ": " + SDL_GetError());
    }
    SDL_FreeSurface(decoded);
    return ok;
}

}  // namespace

bool KitDecodeImage(const std::uint8_t* data, std::size_t size, KitImage* out, KitImageFault* fault) {
    return Decode(data, size, nullptr, out, fault);
}

bool KitDecodeImageFile(std::vector<std::uint8_t>&& bytes, KitImage* out, KitImageFault* fault) {
    std::vector<std::uint8_t> held = std::move(bytes);
    return Decode(held.data(), held.size(), &held, out, fault);
}

void KitQuitImageDecoders() {}
