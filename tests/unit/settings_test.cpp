// The settings record against the settings file: what a start reads, what an
// exit writes back, and where the file lies.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "app/settings.h"
#include "kit/os.h"
#include "ini_test_dir.h"

namespace {

class SettingsFile : public IniTestDir {
protected:
    std::string Path() const { return SettingsPathFor(dir_.c_str()); }
};

TEST(SettingsRecord, StartsZeroed) {
    Settings* s = CreateSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowMode, 0);
    EXPECT_EQ(s->fpsFlag, 0);
    EXPECT_EQ(s->stopRequest, 0);
    DestroySettings(s);
}

TEST_F(SettingsFile, ReadTable) {
    const struct {
        const char* what;
        std::optional<std::string> file;
        int fpsFlag, windowMode;
    } cases[] = {
        {"no file", std::nullopt, 0, 0},
        {"no section", "[Other]\nFpsFlag=1\nWindowMode=1\n", 0, 0},
        {"both set", "[Veldrake]\nFpsFlag=1\nWindowMode=1\n", 1, 1},
        {"kept as read", "[Veldrake]\nWindowMode=2\nFpsFlag=-5\n", -5, 2},
        {"a word", "[Veldrake]\nWindowMode=yes\n", 0, 0},
        {"lower-case key", "[Veldrake]\nwindowmode=1\n", 0, 1},
        {"CRLF", "[Veldrake]\r\nFpsFlag=1\r\nWindowMode=1\r\n", 1, 1},
        {"byte-order mark", "\xEF\xBB\xBF[Veldrake]\r\nFpsFlag=1\r\nWindowMode=1\r\n", 1, 1},
        {"CR only", "[Veldrake]\rFpsFlag=1\rWindowMode=1\r", 1, 1},
    };
    for (const auto& c : cases) {
        std::remove(Path().c_str());
        if (c.file) Put(kSettingsFileName, *c.file);
        Settings* s = CreateSettings();
        s->fpsFlag = s->windowMode = 77;  // a missing key must still give 0
        ReadSettings(s, Path().c_str(), kSettingsSection);
        EXPECT_EQ(s->fpsFlag, c.fpsFlag) << c.what;
        EXPECT_EQ(s->windowMode, c.windowMode) << c.what;
        EXPECT_EQ(s->stopRequest, 0) << c.what;
        DestroySettings(s);
    }
}

TEST_F(SettingsFile, WriteTable) {
    const struct {
        const char* what;
        std::optional<std::string> before;
        int fpsFlag, windowMode;
        std::string after;
    } cases[] = {
        {"no file: FpsFlag first", std::nullopt, 0, 0, "[Veldrake]\nFpsFlag=0\nWindowMode=0\n"},
        {"non-zero written as 1", std::nullopt, -7, 2, "[Veldrake]\nFpsFlag=1\nWindowMode=1\n"},
        {"both missing from the section", "[Veldrake]\n\n[Other]\nK=v\n", 0, 1,
         "[Veldrake]\nFpsFlag=0\nWindowMode=1\n\n[Other]\nK=v\n"},
        {"replaced in place", "[Veldrake]\nWindowMode=yes\n", 0, 0, "[Veldrake]\nWindowMode=0\nFpsFlag=0\n"},
        {"lower-case key keeps its spelling", "[Veldrake]\nwindowmode=1\nFpsFlag=0\n", 0, 0,
         "[Veldrake]\nwindowmode=0\nFpsFlag=0\n"},
        {"everything else kept", "; mine\r\n[A]\r\nWindowMode=9\r\n[veldrake]\r\nFpsFlag=1\r\n", 0, 1,
         "; mine\r\n[A]\r\nWindowMode=9\r\n[veldrake]\r\nFpsFlag=0\r\nWindowMode=1\r\n"},
        {"byte-order mark kept, one section", "\xEF\xBB\xBF[Veldrake]\r\nWindowMode=1\r\n", 0, 1,
         "\xEF\xBB\xBF[Veldrake]\r\nWindowMode=1\r\nFpsFlag=0\r\n"},
        {"CR kept, one section", "[Veldrake]\rWindowMode=1\r", 1, 1, "[Veldrake]\rWindowMode=1\rFpsFlag=1\r"},
    };
    for (const auto& c : cases) {
        std::remove(Path().c_str());
        if (c.before) Put(kSettingsFileName, *c.before);
        Settings s{};
        s.fpsFlag = c.fpsFlag;
        s.windowMode = c.windowMode;
        WriteSettings(&s, Path().c_str(), kSettingsSection);
        EXPECT_EQ(Get(kSettingsFileName).value_or("<none>"), c.after) << c.what;
    }
}

// What a whole run does to the file: read at start, written back at exit.
TEST_F(SettingsFile, RoundTripNormalisesValues) {
    Put(kSettingsFileName, "[Other]\nX=1\n[Veldrake]\nwindowmode=2\nFpsFlag=abc\n");
    Settings* s = CreateSettings();
    ReadSettings(s, Path().c_str(), kSettingsSection);
    EXPECT_EQ(s->windowMode, 2);  // handed on as read
    EXPECT_EQ(s->fpsFlag, 0);
    WriteSettings(s, Path().c_str(), kSettingsSection);
    DestroySettings(s);
    EXPECT_EQ(Get(kSettingsFileName), "[Other]\nX=1\n[Veldrake]\nwindowmode=1\nFpsFlag=0\n");
}

// A file far too large to be a settings file: the defaults, one line saying
// so, and the file left exactly as it was at exit.
TEST_F(SettingsFile, OversizedFileGivesDefaultsAndIsLeftAlone) {
    const std::string big = "[Veldrake]\nWindowMode=1\nFpsFlag=1\n" + std::string(2 << 20, '\n');
    Put(kSettingsFileName, big);
    Settings* s = CreateSettings();
    ::testing::internal::CaptureStderr();
    ReadSettings(s, Path().c_str(), kSettingsSection);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s->windowMode, 0);
    EXPECT_EQ(s->fpsFlag, 0);
    EXPECT_NE(err.find(Path()), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    ::testing::internal::CaptureStderr();
    WriteSettings(s, Path().c_str(), kSettingsSection);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    DestroySettings(s);
    EXPECT_EQ(Get(kSettingsFileName), big);
}

TEST_F(SettingsFile, ReadOnlyFileIsNotTouched) {
    const std::string before = "[Veldrake]\nWindowMode=2\n";
    Put(kSettingsFileName, before);
    ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
    Settings s{};
    s.windowMode = 1;
    WriteSettings(&s, Path().c_str(), kSettingsSection);
    EXPECT_EQ(Get(kSettingsFileName), before);
    EXPECT_EQ(Names(), std::vector<std::string>{kSettingsFileName});
}

// The system's separator joins the two ('\\' on Windows); a folder that
// already ends in one, or in '/', gets no second.
TEST(SettingsPath, JoinsFolderAndName) {
    const std::string separator(1, KitPathSeparator());
    const struct { const char* dir; std::string path; } cases[] = {
        {"/home/pilot", "/home/pilot" + separator + "setting.ini"},
        {"/home/pilot/", "/home/pilot/setting.ini"},
        {"/", "/setting.ini"},
        {"", "setting.ini"},
        {nullptr, "setting.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPathFor(c.dir), c.path) << (c.dir ? c.dir : "null");
}

TEST(SettingsPath, LongFolderIsNotCut) {
    std::string dir = "/" + std::string(299, 'd');
    ASSERT_EQ(dir.size(), 300u);
    EXPECT_EQ(SettingsPathFor(dir.c_str()), dir + KitPathSeparator() + "setting.ini");
}

// A folder path far beyond 256 characters still reads and writes its file.
TEST_F(SettingsFile, DeepFolderWorks) {
    std::string deep = dir_;
    while (deep.size() < 400) {
        deep += "/" + std::string(40, 'n');
        ASSERT_TRUE(std::filesystem::create_directory(deep));
    }
    std::string path = SettingsPathFor(deep.c_str());
    Settings s{};
    s.windowMode = 1;
    WriteSettings(&s, path.c_str(), kSettingsSection);
    Settings back{};
    ReadSettings(&back, path.c_str(), kSettingsSection);
    EXPECT_EQ(back.windowMode, 1);
    EXPECT_EQ(back.fpsFlag, 0);
}

}  // namespace
