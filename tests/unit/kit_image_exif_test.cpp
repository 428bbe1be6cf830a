// The EXIF orientation tag as the JPEG reader finds it: read from either byte
// order, and any damage in the block (offsets past its end, a wrong type, a
// value out of range) leaves the picture as stored rather than failing the
// load or reading past the block.
#include <string>
#include <vector>

#include "kit/image_orientation.h"
#include "kit_image_files.h"

namespace kit_image_test {
namespace {

// An "Exif\0\0" body: TIFF header, then a first directory at directoryAt
// holding the entries given, each (tag, type, count, value).
struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};
Bytes ExifBody(bool bigEndian, const std::vector<Entry>& entries, std::uint32_t directoryAt = 8,
               std::uint16_t magic = 42, std::uint32_t claimedEntries = ~0u) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](std::uint32_t v) {
        if (bigEndian) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto u32 = [&](std::uint32_t v) {
        if (bigEndian) u16(v >> 16), u16(v & 0xFFFF);
        else u16(v & 0xFFFF), u16(v >> 16);
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(magic);
    u32(directoryAt);
    u16(claimedEntries == ~0u ? static_cast<std::uint32_t>(entries.size()) : claimedEntries);
    for (const Entry& e : entries) {
        u16(e.tag), u16(e.type), u32(e.count);
        if (e.type == 3) u16(e.value), u16(0);  // a SHORT sits in the field's first two bytes
        else u32(e.value);
    }
    u32(0);
    return b;
}

constexpr std::uint16_t kOrientation = 0x0112, kShort = 3, kLong = 4;
const Entry kSoftware = {0x0131, 2, 4, 0x00616263};

TEST(KitExifOrientation, ReadsTheTagAndIgnoresADamagedBlock) {
    Bytes cutInEntry = ExifBody(false, {{kOrientation, kShort, 1, 6}});
    cutInEntry.resize(6 + 8 + 2 + 9);
    Bytes badOrder = ExifBody(false, {{kOrientation, kShort, 1, 6}});
    badOrder[7] = 'M';  // "IM"
    Bytes notExif = ExifBody(false, {{kOrientation, kShort, 1, 6}});
    notExif[0] = 'X';

    const struct {
        const char* name;
        Bytes body;
        int orientation;
    } cases[] = {
        {"little-endian", ExifBody(false, {kSoftware, {kOrientation, kShort, 1, 6}}), 6},
        {"big-endian", ExifBody(true, {kSoftware, {kOrientation, kShort, 1, 8}}), 8},
        {"every value kept", ExifBody(true, {{kOrientation, kShort, 1, 5}}), 5},
        {"as stored", ExifBody(false, {{kOrientation, kShort, 1, 1}}), 1},
        {"no tag", ExifBody(false, {kSoftware}), 1},
        {"no entries", ExifBody(false, {}), 1},
        {"value 0", ExifBody(false, {{kOrientation, kShort, 1, 0}}), 1},
        {"value 9", ExifBody(false, {{kOrientation, kShort, 1, 9}}), 1},
        {"a LONG, not a SHORT", ExifBody(false, {{kOrientation, kLong, 1, 6}}), 1},
        {"two values", ExifBody(false, {{kOrientation, kShort, 2, 6}}), 1},
        {"directory past the end", ExifBody(false, {{kOrientation, kShort, 1, 6}}, 4000), 1},
        {"directory at 2^32 - 1", ExifBody(false, {{kOrientation, kShort, 1, 6}}, 0xFFFFFFFF), 1},
        {"more entries claimed than there are", ExifBody(false, {kSoftware}, 8, 42, 0xFFFF), 1},
        {"cut inside the entry", cutInEntry, 1},
        {"bad magic", ExifBody(false, {{kOrientation, kShort, 1, 6}}, 8, 43), 1},
        {"bad byte order", badOrder, 1},
        {"not EXIF", notExif, 1},
        {"empty", {}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KitExifOrientation(c.body.data(), c.body.size()), c.orientation) << c.name;
    }
}

// An APP1 segment with body, put in after the 16x8 JPEG's JFIF segment.
Bytes WithApp1(Bytes jpeg, const std::vector<Bytes>& bodies) {
    std::size_t at = 2 + 2 + ((jpeg[4] << 8) | jpeg[5]);
    for (const Bytes& body : bodies) {
        Bytes segment = {0xFF, 0xE1, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)};
        segment.insert(segment.end(), body.begin(), body.end());
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
        at += segment.size();
    }
    return jpeg;
}

using KitJpegOrientation = KitImageFixture;

// A quarter turn swaps the sides; XMP in another APP1 segment is no EXIF;
// the first EXIF segment is the one that counts; a damaged one changes
// nothing.
TEST_F(KitJpegOrientation, TheFirstExifSegmentTurnsThePicture) {
    const std::string xmpText = "http://ns.adobe.com/xap/1.0/";
    const Bytes xmp(xmpText.begin(), xmpText.end() + 1);
    const struct {
        const char* name;
        std::vector<Bytes> segments;
        int width, height;
        // Where the left block (200, 40, 40) ends up: its centre pixel.
        int redX, redY;
    } cases[] = {
        {"none", {}, 16, 8, 3, 4},
        {"quarter turn clockwise", {ExifBody(false, {{kOrientation, kShort, 1, 6}})}, 8, 16, 4, 3},
        {"after XMP", {xmp, ExifBody(true, {{kOrientation, kShort, 1, 8}})}, 8, 16, 4, 12},
        {"the first of two", {ExifBody(false, {{kOrientation, kShort, 1, 3}}), ExifBody(false, {{kOrientation, kShort, 1, 6}})},
         16, 8, 12, 4},
        {"damaged", {ExifBody(false, {{kOrientation, kShort, 1, 6}}, 4000)}, 16, 8, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int handle = LoadBytes("turned.jpg", WithApp1(Jpeg16x8(), c.segments));
        ASSERT_GT(handle, 0) << KitLastImageFailureText();
        int w = 0, h = 0;
        KitImageSize(handle, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        KitClear();
        ASSERT_EQ(KitDrawImage(0, 0, handle, 0), 0);
        const std::uint32_t red = KitPixel(c.redX, c.redY);
        EXPECT_GT((red >> 16) & 0xFF, 180u) << std::hex << red;
        EXPECT_LT(red & 0xFF, 80u) << std::hex << red;
    }
}

}  // namespace
}  // namespace kit_image_test
