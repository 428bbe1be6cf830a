// Loading a library by its path on Windows: names beyond ASCII and paths
// beyond the classic 260-character limit reach LoadLibraryW whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kit/os.h"
#include "test_system.h"

namespace {

class KitLibraryWindows : public ::testing::Test {
protected:
    void SetUp() override { dir_ = MakeScratchFolder("veldrake-library-"); }
    void TearDown() override {
        for (auto f = made_.rbegin(); f != made_.rend(); ++f) {
            DeleteFileW(f->c_str());
            RemoveDirectoryW(f->c_str());
        }
        RemoveDirectoryW(LongFormOf(dir_).wstring().c_str());
    }
    // A copy of the test's start-up module in `folders` (made one inside
    // the other) under the scratch folder; its UTF-8 path.
    std::string CopyModuleInto(const std::vector<std::string>& folders) {
        std::string path = dir_;
        for (const std::string& folder : folders) {
            path += "\\" + folder;
            made_.push_back(LongFormOf(path).wstring());
            EXPECT_TRUE(CreateDirectoryW(made_.back().c_str(), nullptr)) << path;
        }
        path += "\\module.dll";
        made_.push_back(LongFormOf(path).wstring());
        EXPECT_TRUE(CopyFileW(LongFormOf(VELDRAKE_TEST_STARTUP_MODULE).wstring().c_str(), made_.back().c_str(), TRUE));
        return path;
    }
    std::string dir_;
    std::vector<std::wstring> made_;
};

TEST_F(KitLibraryWindows, NamesBeyondAsciiAndLongPathsLoad) {
    const struct { const char* what; std::vector<std::string> folders; } cases[] = {
        {"Japanese folder", {"\xE3\x83\x9C\xE3\x82\xB9"}},
        {"accents and blanks", {"caf\xC3\xA9 de l'\xC3\xA9t\xC3\xA9"}},
        {"beyond 260 characters", std::vector<std::string>(8, std::string(40, 'd'))},
    };
    for (const auto& c : cases) {
        const std::string path = CopyModuleInto(c.folders);
        std::string why;
        void* library = KitLoadLibrary(path, &why);
        ASSERT_NE(library, nullptr) << c.what << ": " << why;
        EXPECT_EQ(KitLibraryHolds(library, reinterpret_cast<const void*>(&KitLoadLibrary)), 0) << c.what;
        KitReleaseLibrary(library);
    }
}

TEST_F(KitLibraryWindows, AFailedLoadSaysWhyInOneLine) {
    std::string why;
    EXPECT_EQ(KitLoadLibrary(dir_ + "\\missing.dll", &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(KitLoadLibrary("", &why), nullptr);
}

}  // namespace
