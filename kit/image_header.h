// What an image file's first bytes tell before it is decoded: its format and
// the size it claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/image_fault.h"

enum class KitImageFormat { kUnknown, kPng, kJpeg, kBmp, kDds, kTga };

// "PNG", "JPEG", "BMP", "DDS", "TGA"; "" for kUnknown.
const char* KitImageFormatName(KitImageFormat format);

// For a file none of the five formats claims: the name of a well-known image
// format its signature shows ("GIF", "WebP", ...), or "" when it shows none.
// Only so the refusal can say what the file is.
std::string KitOtherImageFormatName(const std::uint8_t* data, std::size_t size);

// Told from the content; TGA has no signature, so it is only named when no
// other format matched and the bytes read as a plausible TGA header.
KitImageFormat KitDetectImageFormat(const std::uint8_t* data, std::size_t size);

// The width and height the header claims. False when the header is cut short
// or names no usable size.
bool KitReadClaimedSize(KitImageFormat format, const std::uint8_t* data, std::size_t size,
                        long long* width, long long* height);

// Whether a TGA's data reach to its last pixel. SDL_image reads a file cut
// short without complaint, filling in what is missing; we refuse it.
bool KitTgaHoldsAllPixels(const std::uint8_t* data, std::size_t size, long long width, long long height);

// Whether a JPEG's scan data run to an end-of-image marker: a quick refusal
// of a file cut short before libjpeg is started on it.
bool KitJpegHasEnd(const std::uint8_t* data, std::size_t size);

// Whether a BMP or TGA file says its pixels carry alpha: a BMP through an
// alpha mask in its header, or, for a 32-bit BMP without masks, a fourth byte
// that is not 0 in every pixel (writers that mean no alpha leave it 0; those
// that mean alpha, ImageMagick's BMP3 among them, put it there); a TGA
// through the alpha-bit count of its descriptor byte. The decoder's surface
// format is no guide: it gives such files an alpha mask whatever they
// declare.
bool KitBmpDeclaresAlpha(const std::uint8_t* data, std::size_t size);
bool KitTgaDeclaresAlpha(const std::uint8_t* data, std::size_t size);

// The largest image the kit agrees to decode. The bench draws on 640 by 480,
// so a sprite, frame or background has no use for more than 4096 pixels a
// side or 4 Mi pixels (16 MiB decoded, over thirteen screens). A damaged
// header can claim anything; refusing early keeps such a file from costing
// more than that.
constexpr long long kKitMaxImageSide = 4096;
constexpr long long kKitMaxImagePixels = 4096ll * 1024;
bool KitImageSizeAcceptable(long long width, long long height);

// The same as a refusal: false with a kTooLarge fault naming the size when
// the image is over the limit.
bool KitCheckImageSize(long long width, long long height, KitImageFault* fault);
