// The settings-file writer and what Windows keeps of a file: its attributes
// (read-only, hidden), its holes, and a file another program holds open.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "app/profile.h"
#include "ini_test_dir.h"

namespace {

constexpr const char* kFile = "setting.ini";

DWORD AttributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

TEST_F(ProfileWrite, ReadOnlyFileLeftAsItWas) {
    const std::string before = "; hand made\r\n[Veldrake]\r\nWindowMode=yes\r\n";
    Put(kFile, before);
    ASSERT_TRUE(SetFileAttributesA(PathOf(kFile).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Other", "Key", "0"), -1);
    EXPECT_EQ(Get(kFile), before);
    EXPECT_NE(AttributesOf(PathOf(kFile)) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// The new contents take the old file's place with its attributes.
TEST_F(ProfileWrite, KeepsAttributes) {
    Put(kFile, "[Veldrake]\r\nWindowMode=1\r\n");
    ASSERT_TRUE(SetFileAttributesA(PathOf(kFile).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const DWORD before = AttributesOf(PathOf(kFile));
    if ((before & FILE_ATTRIBUTE_HIDDEN) == 0) GTEST_SKIP() << "this file system keeps no hidden attribute";
    ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), 0);
    EXPECT_EQ(Get(kFile), "[Veldrake]\r\nWindowMode=0\r\n");
    EXPECT_NE(AttributesOf(PathOf(kFile)) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// A write that cannot take the file's place (another program holds it open
// without sharing) removes its temporary file and keeps the old one.
TEST_F(ProfileWrite, AFileHeldOpenIsLeftAsItWasWithNoTemporary) {
    const std::string before = "[Veldrake]\nWindowMode=1\n";
    Put(kFile, before);
    const HANDLE held = CreateFileA(PathOf(kFile).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const int result = ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0");
    CloseHandle(held);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Get(kFile), before);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// A sparse file of 1 GiB: rewriting it would fill every hole, so it is left.
TEST_F(ProfileWrite, SparseFilesStaySparse) {
    Put(kFile, "[Veldrake]\nWindowMode=1\n");
    const HANDLE file = CreateFileA(PathOf(kFile).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD unused = 0;
    const bool sparse = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = kProfileMaxBytes / 2;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    FILE_STANDARD_INFO standard{};
    GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard);
    CloseHandle(file);
    ASSERT_TRUE(sized);
    const bool marked = (GetFileAttributesA(PathOf(kFile).c_str()) & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    if (!sparse || !marked || standard.AllocationSize.QuadPart >= size.QuadPart) {
        GTEST_SKIP() << "this file system makes no holes (or does not mark the file sparse)";
    }
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

TEST(ProfileWritePosixOnly, PermissionBitsTheUmaskAndReadOnlyFolders) {
    GTEST_SKIP() << "Windows has no permission bits or umask for the new file to keep or take, and a "
                    "read-only folder still takes new files; its attributes are kept above";
}

}  // namespace
