// The kit's file reader and the kinds of things Windows puts at a path that
// are no files: folders, devices, named pipes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/file_read.h"
#include "kit_file_read_fixture.h"

namespace {

// Nothing here may block or read without end: a named pipe no one writes
// to, a device that never ends. Each one is told apart.
TEST_F(KitFileReadTest, EveryKindOfPathThatIsNoFileIsRefusedInItsOwnWords) {
    std::filesystem::create_directory(Path("folder"));
    Put("plain", "text");
    const std::string pipeName = "\\\\.\\pipe\\veldrake-kit-file-" + std::to_string(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    const Refusal cases[] = {
        {"missing", Path("none"), KitFileFault::kMissing, "does not exist"},
        {"missing folder", Path("nowhere/none"), KitFileFault::kMissing, "does not exist"},
        {"folder", Path("folder"), KitFileFault::kNotRegular, "is a directory, not a file"},
        {"named pipe", pipeName, KitFileFault::kNotRegular, "is a named pipe, not a file"},
        {"device", "NUL", KitFileFault::kNotRegular, "is a device, not a file"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        KitFileError why;
        EXPECT_FALSE(KitReadRegularFile(c.path.c_str(), 1024, &bytes, &why)) << c.name;
        EXPECT_EQ(why.fault, c.fault) << c.name;
        EXPECT_EQ(KitFileErrorText(why), c.words) << c.name;
    }
    CloseHandle(pipe);
}

// A name Windows takes for no file (a wildcard in it) is unreadable, in the
// system's own words.
TEST_F(KitFileReadTest, ANameNoFileCanHaveIsUnreadableInTheSystemsWords) {
    std::vector<std::uint8_t> bytes;
    KitFileError why;
    EXPECT_FALSE(KitReadRegularFile(Path("what?.png").c_str(), 1024, &bytes, &why));
    EXPECT_EQ(why.fault, KitFileFault::kUnreadable);
    const std::string words = KitFileErrorText(why);
    EXPECT_TRUE(words.starts_with("cannot be read (") && words.ends_with(")") && words.size() > 18) << words;
}

// Beyond the classic 260-character limit a path is still read, with '/' or
// '\' between its folders.
TEST_F(KitFileReadTest, PathsOfAnyLengthAreRead) {
    std::string deep = dir_;
    while (deep.size() < 400) {
        deep += "\\" + std::string(40, 'd');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + std::filesystem::absolute(deep).wstring()).c_str(), nullptr))
            << deep.size();
    }
    const std::wstring file = L"\\\\?\\" + std::filesystem::absolute(deep).wstring() + L"\\file";
    const HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out, "abc", 3, &written, nullptr));
    CloseHandle(out);
    for (char separator : {'\\', '/'}) {
        std::string path = deep + "\\file";
        for (char& c : path) {
            if (c == '\\' || c == '/') c = separator;
        }
        std::vector<char> bytes;
        KitFileError why;
        ASSERT_TRUE(KitReadRegularFile(path.c_str(), 16, &bytes, &why)) << separator << KitFileErrorText(why);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    }
}

TEST(KitFileReadPosixOnly, SocketsAndLinksToDevices) {
    GTEST_SKIP() << "Windows has no sockets or device links in its file system; folders, devices and "
                    "named pipes are refused above";
}

}  // namespace
