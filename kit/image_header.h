// What an image file's first bytes tell before it is decoded: its format and
// the size it claims.
#pragma once

#include <cstddef>
#include <cstdint>

enum class KitImageFormat { kUnknown, kPng, kJpeg, kBmp, kDds, kTga };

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

// Whether a JPEG's scan data run to an end-of-image marker. libjpeg decodes
// a file cut short as grey without failing; we refuse it.
bool KitJpegHasEnd(const std::uint8_t* data, std::size_t size);

// The largest image the kit agrees to decode. A damaged header can claim
// anything; refusing early keeps such a file from costing gigabytes.
constexpr long long kKitMaxImageSide = 16384;
constexpr long long kKitMaxImagePixels = 64ll * 1024 * 1024;
bool KitImageSizeAcceptable(long long width, long long height);
