// Windows folds a path to its full form before it opens it: a path of
// tens of thousands of characters that names a file by a short full path
// still names that file, and one whose full form is long is opened behind
// the "\\?\" prefix.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit_image_files.h"
#include "test_system.h"

namespace kit_image_test {
namespace {

using KitImagePaths = KitImageFixture;

TEST_F(KitImagePaths, AnyPathThatFoldsToTheFileLoadsIt) {
    Write("x.png", Png(3, 2, Pixels(6, 0xFFFFFFFF), false));
    std::string folded;
    for (int i = 0; i < 20000; ++i) folded += "./";
    EXPECT_GT(KitLoadImage((folded + dir_ + "/x.png").c_str(), 0), 0);
}

TEST_F(KitImagePaths, AFileDeeperThanTheClassicLimitLoads) {
    // The C runtime under std::filesystem stops at 260 characters, so the
    // folders are made and removed through the long form.
    std::vector<std::wstring> folders;
    std::string deep = dir_;
    while (deep.size() < 400) {
        deep += "\\" + std::string(40, 'd');
        folders.push_back(LongFormOf(deep).wstring());
        ASSERT_TRUE(CreateDirectoryW(folders.back().c_str(), nullptr));
    }
    const std::wstring file = LongFormOf(deep + "\\x.png").wstring();
    const Bytes png = Png(3, 2, Pixels(6, 0xFFFFFFFF), false);
    const HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(out, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
    CloseHandle(out);

    EXPECT_GT(KitLoadImage((deep + "\\x.png").c_str(), 0), 0);
    EXPECT_GT(KitLoadImage((deep + "/x.png").c_str(), 0), 0);

    DeleteFileW(file.c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryW(folder->c_str());
}

}  // namespace
}  // namespace kit_image_test
