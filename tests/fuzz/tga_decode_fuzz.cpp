// The kit's TGA loading held against the reference decoder: the same files
// accepted, the same size, alpha flag and pixels. Colour-mapped files, which
// the reference leaves out, must still decode to the size their header gives.
#include <cstdint>

#include "kit/image_decode.h"
#include "tests/fuzz/image_compare.h"
#include "tests/fuzz/scratch_dir.h"
#include "tests/fuzz/tga_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RefTgaImage reference;
    const fuzz::RefTgaVerdict verdict = fuzz::RefDecodeTga(data, size, &reference);
    if (verdict == fuzz::RefTgaVerdict::kNotTga) return 0;  // another format's business

    KitImage kit;
    const bool kitDecodes = KitDecodeImage(data, size, &kit);
    if (verdict == fuzz::RefTgaVerdict::kOutOfScope) {
        if (kitDecodes && (kit.width != data[12] + 256 * data[13] || kit.height != data[14] + 256 * data[15])) {
            fuzz::Fail("a colour-mapped TGA decodes to another size than its header's");
        }
        return 0;
    }
    const bool referenceDecodes = verdict == fuzz::RefTgaVerdict::kDecoded;
    if (kitDecodes != referenceDecodes) {
        fuzz::Fail(kitDecodes ? "the kit decodes a TGA file the reference refuses"
                              : "the kit refuses a TGA file the reference decodes");
    }
    if (kitDecodes) fuzz::ExpectSameImage(kit, reference.width, reference.height, reference.hasAlpha, reference.pixels);
    return 0;
}
