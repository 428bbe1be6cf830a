// The kit's reader of named files: what it takes, what it refuses and the
// words it gives, for every kind of thing a path can name.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/file_read.h"

namespace {

class KitFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    std::string dir_;
};

struct Refusal {
    const char* name;
    std::string path;
    KitFileFault fault;
    const char* words;
};

// Nothing here may block or read without end: a named pipe with no writer,
// a device that never ends, a link to it. Each one is told apart.
TEST_F(KitFileReadTest, EveryKindOfPathThatIsNoFileIsRefusedInItsOwnWords) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder"));
    std::filesystem::create_symlink("/dev/zero", Path("zero-link"));
    std::filesystem::create_symlink(Path("nowhere"), Path("dangling-link"));
    Put("plain", "text");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const Refusal cases[] = {
        {"missing", Path("none"), KitFileFault::kMissing, "does not exist"},
        {"dangling link", Path("dangling-link"), KitFileFault::kMissing, "does not exist"},
        {"a file used as a folder", Path("plain/inside"), KitFileFault::kMissing, "does not exist"},
        {"folder", Path("folder"), KitFileFault::kNotRegular, "is a directory, not a file"},
        {"named pipe", Path("pipe"), KitFileFault::kNotRegular, "is a named pipe, not a file"},
        {"device", "/dev/zero", KitFileFault::kNotRegular, "is a device, not a file"},
        {"link to a device", Path("zero-link"), KitFileFault::kNotRegular, "is a device, not a file"},
        {"socket", socketPath, KitFileFault::kNotRegular, "is a socket, not a file"},
        {"name too long", Path(std::string(300, 'n')), KitFileFault::kUnreadable,
         "cannot be read (File name too long)"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        KitFileError why;
        EXPECT_FALSE(KitReadRegularFile(c.path.c_str(), 1024, &bytes, &why)) << c.name;
        EXPECT_EQ(why.fault, c.fault) << c.name;
        EXPECT_EQ(KitFileErrorText(why), c.words) << c.name;
    }
    close(listener);
}

TEST_F(KitFileReadTest, RegularFilesAndLinksToThemAreReadWhole) {
    const std::string content("a\0b\xff", 4);
    Put("file", content);
    std::filesystem::create_symlink(Path("file"), Path("link"));
    Put("empty", "");
    for (const char* name : {"file", "link"}) {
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
             const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
             utimensat(AT_FDCWD, path.c_str(), later, 0);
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
