// The kit's DDS decoding held against the reference decoder: the same files
// accepted, the same size, alpha flag and pixels.
#include <cstdint>
#include <cstring>

#include "kit/image_decode.h"
#include "tests/fuzz/dds_reference.h"
#include "tests/fuzz/image_compare.h"
#include "tests/fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || std::memcmp(data, "DDS ", 4) != 0) return 0;  // another format's business

    fuzz::RefDdsImage reference;
    const bool referenceDecodes = fuzz::RefDecodeDds(data, size, &reference);
    KitImage kit;
    const bool kitDecodes = KitDecodeImage(data, size, &kit);
    if (kitDecodes != referenceDecodes) {
        fuzz::Fail(kitDecodes ? "the kit decodes a DDS file the reference refuses"
                              : "the kit refuses a DDS file the reference decodes");
    }
    if (!kitDecodes) return 0;
    // Where a channel mask has gaps, either fair reading will do.
    const bool spanReading = reference.pixels != reference.pixelsGapsAsSpan && kit.pixels == reference.pixelsGapsAsSpan;
    fuzz::ExpectSameImage(kit, reference.width, reference.height, reference.hasAlpha,
                          spanReading ? reference.pixelsGapsAsSpan : reference.pixels);
    return 0;
}
