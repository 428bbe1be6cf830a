// Why an image did not load: every way a load fails gives its kind and a
// one-line reason the lab shows the boss's author, and the reason is kept
// until the next failure or the kit's end.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/image_file.h"
#include "kit_image_files.h"
#include "test_system.h"

namespace kit_image_test {
namespace {

const Pixels kColours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF804020};

Bytes Cut(Bytes b, std::size_t keep) {
    b.resize(keep);
    return b;
}

Bytes PngClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes png = Png(1, 1, {0xFFFFFFFF}, false);
    SetBe32(&png, 16, w);
    SetBe32(&png, 20, h);
    SetBe32(&png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));  // still a valid chunk
    return png;
}

// The 16x8 JPEG with its frame header (SOF0) changed: another process
// marker, or another sample precision.
Bytes JpegFrameChanged(std::uint8_t marker, std::uint8_t precision) {
    Bytes jpeg = Jpeg16x8();
    for (std::size_t i = 0; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 1] = marker;
            jpeg[i + 4] = precision;
            break;
        }
    }
    return jpeg;
}

// A DDS that sets the 8-bit palette flag beside RGB masks that would read
// as R3G3B2: its bytes are palette indices all the same.
Bytes DdsPaletteIndexed() {
    Bytes d = DdsHeader(2, 2, kDdsRgb | 0x20, nullptr, 8, 0xE0, 0x1C, 0x03, 0);
    for (std::uint8_t index : {0, 1, 2, 3}) d.push_back(index);
    return d;
}

struct FailureCase {
    const char* name;
    // Lays out what the case needs in the fixture's folder; returns the path
    // to load.
    std::function<std::string(class KitImageFailures*)> setUp;
    KitImageFailure kind;
    std::string reason;  // the whole reason, or its start when it ends in "..."
};

class KitImageFailures : public KitImageFixture {
public:
    std::string File(const std::string& name, const Bytes& bytes) { return Write(name, bytes); }
    std::string In(const std::string& name) const { return Path(name); }

protected:
    void ExpectFailure(const std::string& path, KitImageFailure kind, const std::string& reason) {
        EXPECT_EQ(KitLoadImage(path.c_str(), 0), -1);
        EXPECT_EQ(KitLastImageFailure(), kind);
        const std::string text = KitLastImageFailureText();
        const bool prefix = reason.size() > 3 && reason.compare(reason.size() - 3, 3, "...") == 0;
        if (prefix) {
            EXPECT_EQ(text.substr(0, reason.size() - 3), reason.substr(0, reason.size() - 3));
            EXPECT_GT(text.size(), reason.size() - 3) << "no detail after \"" << text << "\"";
        } else {
            EXPECT_EQ(text, reason);
        }
        EXPECT_EQ(text.find('\n'), std::string::npos) << "more than one line: " << text;
    }
};

TEST_F(KitImageFailures, EachWayALoadFailsSaysWhy) {
    using F = KitImageFailure;
    const Bytes png = Png(3, 2, kColours, false);
    Bytes pngBadData = png;
    pngBadData[png.size() - 16] ^= 0x5A;  // inside IDAT
    const Bytes bmp = Bmp24(3, 2, kColours);
    const Bytes tga = Tga(3, 2, kColours, 24, false);
    const Bytes jpeg = Jpeg16x8();
    // The JPEG's scan data less two bytes, then its end marker.
    Bytes jpegShortScan = Cut(jpeg, jpeg.size() - 9);
    jpegShortScan.push_back(0xFF);
    jpegShortScan.push_back(0xD9);
    const Bytes dds = DdsRgb(3, 2, kColours, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    auto file = [](const char* name, Bytes bytes) {
        return [name, bytes](KitImageFailures* t) { return t->File(name, bytes); };
    };

    const FailureCase cases[] = {
        {"missing", [](KitImageFailures* t) { return t->In("nothing.png"); }, F::kMissing, "missing"},
        {"missing folder", [](KitImageFailures* t) { return t->In("nowhere/x.png"); }, F::kMissing, "missing"},
        {"a file as a folder", [](KitImageFailures* t) { return t->File("plain.png", Bytes{1}) + "/x.png"; },
         F::kMissing, "missing"},
        {"folder", [](KitImageFailures* t) { return t->In(""); }, F::kNotRegularFile, "not a regular file"},
        {"named pipe", [](KitImageFailures* t) { return MakeNamedPipeAt(t->In("pipe.png")); },
         F::kNotRegularFile, "not a regular file"},
        {"link to a device", [](KitImageFailures* t) { return MakeLinkToDeviceAt(t->In("zero.png")); },
         F::kNotRegularFile, "not a regular file"},
        {"empty", file("empty.png", {}), F::kDamaged, "empty file"},
        {"over the file limit",
         [&png](KitImageFailures* t) {
             const std::string path = t->File("huge.png", png);
             std::filesystem::resize_file(path, kKitMaxImageFileBytes + 1);  // sparse: nothing written
             return path;
         },
         F::kFileTooLarge, "file larger than 24 MiB (25 MiB)"},
        {"text", file("notes.png", {'n', 'o', 't', 'e', 's', '\n'}), F::kUnsupportedFormat, "unsupported format"},
        {"gif", file("anim.png", {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0, 0, 0, ';'}), F::kUnsupportedFormat,
         "unsupported format (GIF)"},
        {"webp", file("photo.png", {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}),
         F::kUnsupportedFormat, "unsupported format (WebP)"},
        {"png damaged", file("bad.png", pngBadData), F::kDamaged, "damaged PNG: ..."},
        {"png cut", file("cut.png", Cut(png, png.size() - 20)), F::kDamaged, "damaged PNG: ..."},
        {"png zero width", file("zerowidth.png", PngClaiming(0, 2)), F::kDamaged, "damaged PNG: no usable size in its header"},
        {"png too wide", file("wide.png", PngClaiming(5000, 20)), F::kTooLarge,
         "larger than 4096 pixels a side (5000 by 20)"},
        {"png too many pixels", file("many.png", PngClaiming(2048, 2049)), F::kTooLarge,
         "more than 4 Mi pixels (2048 by 2049)"},
        {"jpeg cut", file("cut.jpg", Cut(jpeg, jpeg.size() - 20)), F::kDamaged, "damaged JPEG: cut short"},
        {"jpeg short scan", file("short.jpg", jpegShortScan), F::kDamaged, "damaged JPEG: ..."},
        {"jpeg 12-bit", file("deep.jpg", JpegFrameChanged(0xC0, 12)), F::kUnsupportedFormat, "unsupported JPEG: ..."},
        {"jpeg lossless", file("lossless.jpg", JpegFrameChanged(0xC3, 8)), F::kUnsupportedFormat,
         "unsupported JPEG: ..."},
        {"bmp cut", file("cut.bmp", Cut(bmp, bmp.size() - 5)), F::kDamaged, "damaged BMP: ..."},
        {"tga cut", file("cut.tga", Cut(tga, tga.size() - 1)), F::kDamaged, "damaged TGA: cut short"},
        {"dds cut", file("cut.dds", Cut(dds, dds.size() - 1)), F::kDamaged, "damaged DDS: cut short"},
        {"dds palette", file("palette.dds", DdsPaletteIndexed()), F::kUnsupportedFormat,
         "unsupported DDS: palette indices"},
        {"dds dx10", file("dx10.dds", DdsBlocks(1, 1, "DX10", Bytes(40, 0))), F::kUnsupportedFormat,
         "unsupported DDS: DX10 header"},
        {"dds ati2", file("ati2.dds", DdsBlocks(4, 4, "ATI2", Bytes(16, 0))), F::kUnsupportedFormat,
         "unsupported DDS: compression 'ATI2'"},
        {"mask of another size",
         [&png](KitImageFailures* t) {
             t->File("pic_a.png", Png(2, 2, Pixels(4, 0xFFFFFFFF), false));
             return t->File("pic.png", png);
         },
         F::kMaskMismatch, "its mask \"" + Path("pic_a.png") + "\" is 2 by 2, the image 3 by 2"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFailure(c.setUp(this), c.kind, c.reason);
    }

    EXPECT_EQ(KitLoadImage(nullptr, 0), -1);
    EXPECT_EQ(KitLastImageFailure(), F::kNoPath);
    EXPECT_STREQ(KitLastImageFailureText(), "no path (null)");
    EXPECT_EQ(KitLoadImage("", 0), -1);
    EXPECT_EQ(KitLastImageFailure(), F::kNoPath);
}

// Permissions are not enforced for root, so there the case cannot be made.
TEST_F(KitImageFailures, AFileThatCannotBeOpenedIsUnreadable) {
    const std::string path = File("locked.png", Png(3, 2, kColours, false));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    if (access(path.c_str(), R_OK) == 0) {
        chmod(path.c_str(), 0600);  // Windows cannot remove a read-only file
        GTEST_SKIP() << "a mode 0 file is still readable here: for root, and on Windows, where the mode "
                        "only makes a file read-only";
    }
    ExpectFailure(path, KitImageFailure::kUnreadable, "unreadable (Permission denied)");
}

TEST_F(KitImageFailures, TheReasonStaysUntilTheNextFailureOrTheKitsEnd) {
    EXPECT_EQ(KitLastImageFailure(), KitImageFailure::kNone);
    EXPECT_STREQ(KitLastImageFailureText(), "");

    ExpectFailure(Path("gone.png"), KitImageFailure::kMissing, "missing");
    // A load that works says nothing new: the last failure is still there.
    ASSERT_GT(KitLoadImage(File("good.png", Png(3, 2, kColours, false)).c_str(), 0), 0);
    EXPECT_EQ(KitLastImageFailure(), KitImageFailure::kMissing);
    ExpectFailure(File("text.png", {'x'}), KitImageFailure::kUnsupportedFormat, "unsupported format");

    KitEnd();
    ASSERT_EQ(KitStart(), 0);
    EXPECT_EQ(KitLastImageFailure(), KitImageFailure::kNone);
    EXPECT_STREQ(KitLastImageFailureText(), "");
}

// A mask that is missing or cannot be read leaves the image plain; that is
// no failure, and says nothing.
TEST_F(KitImageFailures, AMaskThatDoesNotReadIsNoFailure) {
    File("pic.png", Png(3, 2, kColours, false));
    File("pic_a.png", Cut(Png(3, 2, kColours, false), 30));
    ASSERT_GT(KitLoadImage(Path("pic.png").c_str(), 0), 0);
    File("other.png", Png(3, 2, kColours, false));  // no mask at all
    ASSERT_GT(KitLoadImage(Path("other.png").c_str(), 0), 0);
    EXPECT_EQ(KitLastImageFailure(), KitImageFailure::kNone);
}

}  // namespace
}  // namespace kit_image_test
