// Any file, with or without a mask beside it, through the kit's image load on
// a headless kit. An input is the image file's bytes, then, when it holds the
// separator below, the mask file's bytes after it. Besides never crashing,
// hanging or exhausting memory, the load must agree with decoding the two
// files on their own: it fails exactly when the image does not decode or a
// mask that decodes differs in size, and a mask that decodes gives its red
// channel as the alpha.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string_view>

#include "kit/image_decode.h"
#include "kit/image_store.h"
#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

constexpr std::string_view kMaskSeparator = "|MASK|";

// Loaded images stay until the kit ends; restarting it now and then keeps
// the held memory small.
constexpr long long kRestartAfterPixels = 16ll << 20;
long long g_pixelsHeld = 0;

void StartKit() {
    KitUseHeadless(1);
    if (KitStart() != 0) fuzz::Fail("the headless kit did not start");
}

void CheckAgainstDecoders(int handle, const std::uint8_t* image, std::size_t imageSize,
                          const std::uint8_t* mask, std::size_t maskSize, bool hasMask) {
    KitImage alone, maskAlone;
    const bool imageDecodes = KitDecodeImage(image, imageSize, &alone);
    const bool maskDecodes = hasMask && KitDecodeImage(mask, maskSize, &maskAlone);
    const bool fits = !maskDecodes || (maskAlone.width == alone.width && maskAlone.height == alone.height);
    if ((handle > 0) != (imageDecodes && fits)) fuzz::Fail("the load and the decoders disagree on success");
    if (handle <= 0) return;

    const KitImage* loaded = KitFindImage(handle);
    if (loaded == nullptr) fuzz::Fail("a handle the load returned names no image");
    if (loaded->width != alone.width || loaded->height != alone.height) fuzz::Fail("the loaded size differs");
    if (loaded->pixels.size() != std::size_t(alone.width) * alone.height) fuzz::Fail("the pixel count is off");
    if (!maskDecodes) {
        if (loaded->hasAlpha != alone.hasAlpha || loaded->pixels != alone.pixels) {
            fuzz::Fail("the loaded pixels differ from the decoded file");
        }
        return;
    }
    if (!loaded->hasAlpha) fuzz::Fail("a masked image has no alpha");
    for (std::size_t i = 0; i < loaded->pixels.size(); ++i) {
        const std::uint32_t want = (alone.pixels[i] & 0x00FFFFFFu) | (((maskAlone.pixels[i] >> 16) & 0xFFu) << 24);
        if (loaded->pixels[i] != want) fuzz::Fail("a masked pixel is not the image's colour with the mask's red as alpha");
    }
}

}  // namespace

// A file cut short is the commonest damage there is, and the system decoders
// are not built with coverage hooks, so nothing would lead the fuzzer to cut
// their files at the right place: a quarter of the mutations cut the input.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    if (size > 1 && random() % 4 == 0) return 1 + random() % (size - 1);
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartKit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find(kMaskSeparator);
    const bool hasMask = cut != std::string_view::npos;
    const std::size_t imageSize = hasMask ? cut : size;
    const std::uint8_t* mask = hasMask ? data + cut + kMaskSeparator.size() : nullptr;
    const std::size_t maskSize = hasMask ? size - cut - kMaskSeparator.size() : 0;

    // The names say nothing of the format: the kit tells it from the content.
    const std::string imagePath = fuzz::ScratchPath("sprite.img");
    const std::string maskPath = fuzz::ScratchPath("sprite_a.img");
    fuzz::WriteFile(imagePath, data, imageSize);
    if (hasMask) fuzz::WriteFile(maskPath, mask, maskSize);
    else unlink(maskPath.c_str());

    const int handle = KitLoadImage(imagePath.c_str(), 0);
    CheckAgainstDecoders(handle, data, imageSize, mask, maskSize, hasMask);
    if (handle > 0) {
        int width = 0, height = 0;
        if (KitImageSize(handle, &width, &height) != 0) fuzz::Fail("no size for a loaded image");
        // Clipped at every edge, blended and opaque.
        KitDrawImage(-width / 2, -height / 2, handle, 1);
        KitDrawImage(kKitScreenWidth - 1, kKitScreenHeight - 1, handle, 0);
        KitDrawImage(std::min(width, 7) - width, 3, handle, 1);
        g_pixelsHeld += static_cast<long long>(width) * height;
    }
    if (g_pixelsHeld > kRestartAfterPixels) {
        KitEnd();
        StartKit();
        g_pixelsHeld = 0;
    }
    return 0;
}
