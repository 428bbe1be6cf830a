// The kit's reader of named files: what it takes, what it refuses and the
// words it gives, for every kind of thing a path can name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/file_read.h"
#include "kit_file_read_fixture.h"

namespace {

TEST_F(KitFileReadTest, RegularFilesAndLinksToThemAreReadWhole) {
    const std::string content("a\0b\xff", 4);
    Put("file", content);
    // Making a link needs a privilege on Windows; where it cannot be made,
    // the file alone is read.
    std::error_code noLink;
    std::filesystem::create_symlink(Path("file"), Path("link"), noLink);
    Put("empty", "");
    for (const char* name : {"file", "link"}) {
        if (noLink && std::string(name) == "link") continue;
        std::vector<char> bytes;
        KitFileError why;
        ASSERT_TRUE(KitReadRegularFile(Path(name).c_str(), 4, &bytes, &why)) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content) << name;
        EXPECT_EQ(why.fault, KitFileFault::kNone);
    }
    std::vector<std::uint8_t> bytes = {9};
    KitFileError why;
    ASSERT_TRUE(KitReadRegularFile(Path("empty").c_str(), 4, &bytes, &why));
    EXPECT_TRUE(bytes.empty());
}

// A sparse file, so the test writes nothing: up to the limit it is read, one
// byte over it is refused unread, and the words give both sizes.
TEST_F(KitFileReadTest, TheLimitIsInclusiveAndNamedWhenBroken) {
    const std::uint64_t limit = std::uint64_t{3} << 20;
    std::filesystem::resize_file(Put("at-limit", "x"), limit);
    std::filesystem::resize_file(Put("over-limit", "x"), limit + 1);
    std::vector<std::uint8_t> bytes;
    KitFileError why;
    ASSERT_TRUE(KitReadRegularFile(Path("at-limit").c_str(), limit, &bytes, &why));
    EXPECT_EQ(bytes.size(), limit);
    EXPECT_EQ(bytes[0], 'x');

    EXPECT_FALSE(KitReadRegularFile(Path("over-limit").c_str(), limit, &bytes, &why));
    EXPECT_EQ(why.fault, KitFileFault::kTooLarge);
    EXPECT_EQ(KitFileErrorText(why), "is 3,145,729 bytes, more than the 3 MiB allowed");
    why.size = 300ull << 20;
    why.limit = 256ull << 20;
    EXPECT_EQ(KitFileErrorText(why), "is 314,572,800 bytes, more than the 256 MiB allowed");
    why.limit = 1000;
    EXPECT_EQ(KitFileErrorText(why), "is 314,572,800 bytes, more than the 1,000 bytes allowed");
}

// A file that a build or a copy is still writing: it is refused as changed
// rather than read in part, whether it grew, shrank or was rewritten in
// place at the same size.
TEST_F(KitFileReadTest, AFileChangedAfterOpeningIsRefusedAsChanged) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Change changes[] = {
        {"grew", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
        {"shrank", [](const std::string& path) { std::filesystem::resize_file(path, 3); }},
        {"rewritten in place",
         [](const std::string& path) {
             std::ofstream(path, std::ios::in | std::ios::out) << "XXXX";
             std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
         }},
    };
    for (const Change& change : changes) {
        const std::string path = Put("growing", "0123456789");
        KitRegularFile file;
        KitFileError why;
        ASSERT_TRUE(KitOpenRegularFile(path.c_str(), 100, &file, &why)) << change.name;
        EXPECT_EQ(file.size, 10u);
        change.apply(path);
        std::vector<std::uint8_t> bytes;
        EXPECT_FALSE(KitReadOpenFile(file, &bytes, &why)) << change.name;
        EXPECT_EQ(why.fault, KitFileFault::kChanged) << change.name;
        EXPECT_EQ(KitFileErrorText(why), "changed while it was read (still being written?)");
        EXPECT_TRUE(bytes.empty()) << change.name;
        KitCloseFile(&file);
        EXPECT_EQ(file.descriptor, -1);
    }
}

TEST_F(KitFileReadTest, PiecesAreReadWhereAskedAndNotPastTheEnd) {
    const std::string path = Put("pieces", "0123456789");
    KitRegularFile file;
    KitFileError why;
    ASSERT_TRUE(KitOpenRegularFile(path.c_str(), 100, &file, &why));
    char piece[4] = {};
    ASSERT_TRUE(KitReadFileAt(file, 6, piece, 4, &why));
    EXPECT_EQ(std::string(piece, 4), "6789");
    EXPECT_FALSE(KitReadFileAt(file, 7, piece, 4, &why));
    EXPECT_EQ(why.fault, KitFileFault::kChanged);
    KitCloseFile(&file);
}

}  // namespace
