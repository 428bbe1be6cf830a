// The INI reader and writer: what a read finds, what a write changes (and
// everything it must not), and how a write that cannot happen leaves things.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <filesystem>

#include "app/profile.h"
#include "ini_test_dir.h"
#include "test_system.h"

namespace {

using namespace std::string_literals;

constexpr const char* kFile = "setting.ini";

TEST_F(ProfileRead, TableOfFilesAndNames) {
    const struct {
        const char* what;
        std::optional<std::string> file;
        const char* section;
        const char* key;
        int expected;  // the fallback is 42
    } cases[] = {
        {"missing file", std::nullopt, "Veldrake", "WindowMode", 42},
        {"empty file", "", "Veldrake", "WindowMode", 42},
        {"missing section", "[Other]\nWindowMode=1\n", "Veldrake", "WindowMode", 42},
        {"missing key", "[Veldrake]\nFpsFlag=1\n", "Veldrake", "WindowMode", 42},
        {"empty value", "[Veldrake]\nWindowMode=\n", "Veldrake", "WindowMode", 0},
        {"a word", "[Veldrake]\nWindowMode=yes\n", "Veldrake", "WindowMode", 0},
        {"digits then letters", "[Veldrake]\nWindowMode=12abc\n", "Veldrake", "WindowMode", 12},
        {"leading blank", "[Veldrake]\nWindowMode= 7\n", "Veldrake", "WindowMode", 7},
        {"blanks around =", "[Veldrake]\n  WindowMode \t=\t 7 \n", "Veldrake", "WindowMode", 7},
        {"minus", "[Veldrake]\nWindowMode=-3\n", "Veldrake", "WindowMode", -3},
        {"plus", "[Veldrake]\nWindowMode=+4\n", "Veldrake", "WindowMode", 4},
        {"sign alone", "[Veldrake]\nWindowMode=-\n", "Veldrake", "WindowMode", 0},
        {"two signs", "[Veldrake]\nWindowMode=--3\n", "Veldrake", "WindowMode", 0},
        {"hex prefix is not read", "[Veldrake]\nWindowMode=0x10\n", "Veldrake", "WindowMode", 0},
        {"largest int", "[Veldrake]\nWindowMode=2147483647\n", "Veldrake", "WindowMode", INT_MAX},
        {"smallest int", "[Veldrake]\nWindowMode=-2147483648\n", "Veldrake", "WindowMode", INT_MIN},
        {"too large stops at max", "[Veldrake]\nWindowMode=99999999999999999999\n", "Veldrake", "WindowMode", INT_MAX},
        {"too small stops at min", "[Veldrake]\nWindowMode=-2147483649\n", "Veldrake", "WindowMode", INT_MIN},
        {"lower-case names in file", "[veldrake]\nwindowmode=5\n", "Veldrake", "WindowMode", 5},
        {"upper-case names asked", "[Veldrake]\nWindowMode=5\n", "VELDRAKE", "WINDOWMODE", 5},
        {"CRLF", "[Veldrake]\r\nFpsFlag=3\r\nWindowMode=9\r\n", "Veldrake", "WindowMode", 9},
        {"CRLF, no digits", "[Veldrake]\r\nWindowMode=\r\n", "Veldrake", "WindowMode", 0},
        {"section name with blanks", "  [  Veldrake\t]  \nWindowMode=6\n", "Veldrake", "WindowMode", 6},
        {"key before any section", "WindowMode=1\n[Veldrake]\n", "Veldrake", "WindowMode", 42},
        {"key in a later section", "[Veldrake]\n[Other]\nWindowMode=1\n", "Veldrake", "WindowMode", 42},
        {"comment with ;", "[Veldrake]\n;WindowMode=1\n", "Veldrake", "WindowMode", 42},
        {"comment with #", "[Veldrake]\n  # WindowMode=1\n", "Veldrake", "WindowMode", 42},
        {"line without =", "[Veldrake]\nWindowMode\n", "Veldrake", "WindowMode", 42},
        {"header without ]", "[Veldrake\nWindowMode=1\n", "Veldrake", "WindowMode", 42},
        {"first key wins", "[Veldrake]\nWindowMode=1\nWindowMode=2\n", "Veldrake", "WindowMode", 1},
        {"first section wins", "[Veldrake]\nA=1\n[Veldrake]\nWindowMode=2\n", "Veldrake", "WindowMode", 42},
        {"prefix of a key is not the key", "[Veldrake]\nWindowModeX=3\n", "Veldrake", "WindowMode", 42},
        {"no line end at the end", "[Veldrake]\nWindowMode=8", "Veldrake", "WindowMode", 8},
        {"NUL in a value", "[Veldrake]\nWindowMode=3\0" "4\n"s, "Veldrake", "WindowMode", 3},
        {"byte-order mark", "\xEF\xBB\xBF[Veldrake]\nWindowMode=5\n", "Veldrake", "WindowMode", 5},
        {"byte-order mark, CRLF", "\xEF\xBB\xBF[Veldrake]\r\nWindowMode=5\r\n", "Veldrake", "WindowMode", 5},
        {"byte-order mark only at the start", "[Veldrake]\n\xEF\xBB\xBFWindowMode=5\n", "Veldrake", "WindowMode", 42},
        {"CR line endings", "[Veldrake]\rFpsFlag=3\rWindowMode=9\r", "Veldrake", "WindowMode", 9},
        {"CR, key in the next section", "[Veldrake]\r[Other]\rWindowMode=9\r", "Veldrake", "WindowMode", 42},
        {"mixed endings", "[Other]\r\nA=1\r[Veldrake]\nWindowMode=4", "Veldrake", "WindowMode", 4},
    };
    for (const auto& c : cases) {
        std::remove(PathOf(kFile).c_str());
        if (c.file) Put(kFile, *c.file);
        EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), c.section, c.key, 42), c.expected) << c.what;
    }
}

TEST_F(ProfileRead, SomethingOtherThanAFileGivesTheFallback) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf(kFile)));
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 42);
    const std::string device = MakeLinkToDeviceAt(PathOf("zero"));
    EXPECT_EQ(ProfileReadInt(device.c_str(), "Veldrake", "WindowMode", 42), 42);
    const std::string pipe = MakeNamedPipeAt(PathOf("pipe"));
    EXPECT_EQ(ProfileReadInt(pipe.c_str(), "Veldrake", "WindowMode", 42), 42);
}

TEST_F(ProfileRead, HostileContentsDoNotCrash) {
    // A file of NULs, one very long line of digits, a very long section name.
    Put(kFile, std::string(1 << 16, '\0'));
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 42);

    Put(kFile, "[Veldrake]\nWindowMode=" + std::string(1 << 19, '9') + "\n");
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), INT_MAX);

    Put(kFile, "[" + std::string(1 << 19, 'V') + "]\nWindowMode=1\n[Veldrake]\nWindowMode=2\n");
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 2);
}

// Arbitrary bytes: the read must not crash, and a write must keep them all
// and make the key read back.
TEST_F(ProfileRead, RandomBytesSurviveAWrite) {
    uint32_t state = 12345;
    auto next = [&state] { state = state * 1664525u + 1013904223u; return state >> 24; };
    for (int round = 0; round < 50; ++round) {
        std::string bytes;
        int length = static_cast<int>(next()) * 8;
        for (int i = 0; i < length; ++i) {
            // Lean towards the characters the format cares about.
            const char special[] = "[]=;#\r\n \t";
            uint32_t r = next();
            bytes += (r < 64) ? special[r % 9] : static_cast<char>(r);
        }
        Put(kFile, bytes);
        (void)ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 0);
        ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "1"), 0) << round;
        EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 1) << round;
        std::string after = Get(kFile).value_or("");
        EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0) << round;
        ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", " 1 "), 0) << round;
        EXPECT_EQ(Get(kFile), after) << round << ": a second write of the same value changed the file";
    }
}

// Writing the value a key already has, again and again, must leave the file
// byte for byte as the first write left it, whatever the file looked like.
TEST_F(ProfileWrite, RewritingTheSameValueChangesNothing) {
    const struct { const char* what; std::optional<std::string> before; const char* value; } cases[] = {
        {"padded value", "[Veldrake]\nFpsFlag=1\n", "   1   "},
        {"padded value, no file", std::nullopt, " 0 "},
        {"padded slot", "[Veldrake]\nFpsFlag =   1   \n", "1"},
        {"empty padded slot", "[Veldrake]\nFpsFlag=   \n", "1"},
        {"empty value", "[Veldrake]\nFpsFlag=1\n", ""},
        {"byte-order mark", "\xEF\xBB\xBF[Veldrake]\r\n", "1"},
        {"CR only", "[Veldrake]\r[Other]\r", "1"},
        {"no last line end", "[Other]\nA=1", "1"},
    };
    for (const auto& c : cases) {
        std::remove(PathOf(kFile).c_str());
        if (c.before) Put(kFile, *c.before);
        ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "FpsFlag", c.value), 0) << c.what;
        const std::string first = Get(kFile).value_or("<none>");
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "FpsFlag", c.value), 0) << c.what;
            EXPECT_EQ(Get(kFile).value_or("<none>"), first) << c.what << ", rewrite " << again;
        }
        char back[64];
        ProfileReadString(PathOf(kFile).c_str(), "Veldrake", "FpsFlag", "<missing>", back, sizeof back);
        std::string expected = c.value;
        expected.erase(0, expected.find_first_not_of(" \t"));
        expected.erase(expected.find_last_not_of(" \t") + 1);
        EXPECT_EQ(std::string(back), expected) << c.what;
    }
}

TEST_F(ProfileRead, StringValuesAreTrimmedAndCutToTheBuffer) {
    Put(kFile, "[Veldrake]\nName =  a b = c \nEmpty=\n");
    char out[8];
    EXPECT_EQ(ProfileReadString(PathOf(kFile).c_str(), "Veldrake", "Name", "x", out, sizeof out), 7);
    EXPECT_STREQ(out, "a b = c");
    EXPECT_EQ(ProfileReadString(PathOf(kFile).c_str(), "Veldrake", "Empty", "x", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ProfileReadString(PathOf(kFile).c_str(), "Veldrake", "Missing", "fallback", out, sizeof out), 8);
    EXPECT_STREQ(out, "fallbac");
    EXPECT_EQ(ProfileReadString(PathOf(kFile).c_str(), "Veldrake", "Name", "x", nullptr, 0), 7);
}

// A settings file has a handful of lines: a larger one is neither read nor
// written, and a sparse one is never rewritten into real disk blocks.
TEST_F(ProfileWrite, FilesBeyondTheLimitAreNeitherReadNorWritten) {
    const std::string head = "[Veldrake]\nWindowMode=1\n;";
    const std::string atLimit = head + std::string(kProfileMaxBytes - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(atLimit.size(), static_cast<size_t>(kProfileMaxBytes));
    Put(kFile, atLimit);
    EXPECT_FALSE(ProfileIsTooLarge(PathOf(kFile).c_str()));
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 1);
    // A write that would take the file past the limit is refused too.
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "FpsFlag", "1"), -1);
    EXPECT_EQ(Get(kFile), atLimit);

    const std::string over = atLimit + "x";
    Put(kFile, over);
    EXPECT_TRUE(ProfileIsTooLarge(PathOf(kFile).c_str()));
    EXPECT_EQ(ProfileReadInt(PathOf(kFile).c_str(), "Veldrake", "WindowMode", 42), 42);
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(Get(kFile), over);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

TEST_F(ProfileWrite, TableOfBeforeAndAfter) {
    const struct {
        const char* what;
        std::optional<std::string> before;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"no file", std::nullopt, "WindowMode", "1", "[Veldrake]\nWindowMode=1\n"},
        {"empty file", "", "WindowMode", "1", "[Veldrake]\nWindowMode=1\n"},
        {"a word replaced", "[Veldrake]\nWindowMode=yes\n", "WindowMode", "0", "[Veldrake]\nWindowMode=0\n"},
        {"key keeps its spelling", "[Veldrake]\nwindowmode=1\n", "WindowMode", "0", "[Veldrake]\nwindowmode=0\n"},
        {"section keeps its spelling", "[ veldrake ]\nWINDOWMODE=1\n", "WindowMode", "0",
         "[ veldrake ]\nWINDOWMODE=0\n"},
        {"blanks around the value kept", "[Veldrake]\n\tWindowMode =  7 \n", "WindowMode", "0",
         "[Veldrake]\n\tWindowMode =  0 \n"},
        {"empty value filled", "[Veldrake]\nWindowMode=\nFpsFlag=1\n", "WindowMode", "1",
         "[Veldrake]\nWindowMode=1\nFpsFlag=1\n"},
        {"other sections and comments kept",
         "; made by hand\n[Other]\nWindowMode=5\n\n[Veldrake]\n# keep me\nFpsFlag=1\nWindowMode=1\n\n[Tail]\nX = y \n",
         "WindowMode", "0",
         "; made by hand\n[Other]\nWindowMode=5\n\n[Veldrake]\n# keep me\nFpsFlag=1\nWindowMode=0\n\n[Tail]\nX = y \n"},
        {"CRLF kept on replace", "[Veldrake]\r\nWindowMode=1\r\nFpsFlag=0\r\n", "WindowMode", "0",
         "[Veldrake]\r\nWindowMode=0\r\nFpsFlag=0\r\n"},
        {"CRLF used for an added key", "[Veldrake]\r\nFpsFlag=0\r\n", "WindowMode", "1",
         "[Veldrake]\r\nFpsFlag=0\r\nWindowMode=1\r\n"},
        {"CRLF used for an added section", "[Other]\r\nA=1\r\n", "WindowMode", "1",
         "[Other]\r\nA=1\r\n[Veldrake]\r\nWindowMode=1\r\n"},
        {"added at the end of its section", "[Veldrake]\nFpsFlag=1\n\n[Other]\nA=1\n", "WindowMode", "1",
         "[Veldrake]\nFpsFlag=1\nWindowMode=1\n\n[Other]\nA=1\n"},
        {"added to an empty section", "[Veldrake]\n[Other]\n", "WindowMode", "1",
         "[Veldrake]\nWindowMode=1\n[Other]\n"},
        {"added before trailing blank lines", "[Veldrake]\nFpsFlag=1\n\n\n", "WindowMode", "1",
         "[Veldrake]\nFpsFlag=1\nWindowMode=1\n\n\n"},
        {"added after a last line with no end", "[Veldrake]\nFpsFlag=1", "WindowMode", "1",
         "[Veldrake]\nFpsFlag=1\nWindowMode=1\n"},
        {"section added to a file with no last line end", "[Other]\nA=1", "WindowMode", "1",
         "[Other]\nA=1\n[Veldrake]\nWindowMode=1\n"},
        {"CRLF file with no last line end", "[Other]\r\nA=1", "WindowMode", "1",
         "[Other]\r\nA=1\r\n[Veldrake]\r\nWindowMode=1\r\n"},
        {"key before any section is not it", "WindowMode=1\n[Veldrake]\n", "WindowMode", "0",
         "WindowMode=1\n[Veldrake]\nWindowMode=0\n"},
        {"first of repeated keys replaced", "[Veldrake]\nWindowMode=1\nWindowMode=2\n", "WindowMode", "0",
         "[Veldrake]\nWindowMode=0\nWindowMode=2\n"},
        {"first of repeated sections used", "[Veldrake]\nA=1\n[Veldrake]\nWindowMode=1\n", "WindowMode", "0",
         "[Veldrake]\nA=1\nWindowMode=0\n[Veldrake]\nWindowMode=1\n"},
        {"commented-out key stays", "[Veldrake]\n;WindowMode=1\n", "WindowMode", "0",
         "[Veldrake]\n;WindowMode=1\nWindowMode=0\n"},
        {"NUL bytes kept", "\0\0\0"s, "WindowMode", "1", "\0\0\0\n[Veldrake]\nWindowMode=1\n"s},
        {"byte-order mark kept on replace", "\xEF\xBB\xBF[Veldrake]\nWindowMode=1\n", "WindowMode", "0",
         "\xEF\xBB\xBF[Veldrake]\nWindowMode=0\n"},
        {"byte-order mark kept, key added to its section", "\xEF\xBB\xBF[Veldrake]\r\nA=1\r\n", "WindowMode", "1",
         "\xEF\xBB\xBF[Veldrake]\r\nA=1\r\nWindowMode=1\r\n"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "WindowMode", "1", "\xEF\xBB\xBF[Veldrake]\nWindowMode=1\n"},
        {"CR kept on replace", "[Veldrake]\rWindowMode=1\rFpsFlag=0\r", "WindowMode", "0",
         "[Veldrake]\rWindowMode=0\rFpsFlag=0\r"},
        {"CR used for an added key", "[Veldrake]\rFpsFlag=0\r\r[Other]\rA=1\r", "WindowMode", "1",
         "[Veldrake]\rFpsFlag=0\rWindowMode=1\r\r[Other]\rA=1\r"},
        {"CR used for an added section", "[Other]\rA=1", "WindowMode", "1",
         "[Other]\rA=1\r[Veldrake]\rWindowMode=1\r"},
        {"a lone CR ending does not join a following LF: LF, which the file uses, ends the key",
         "[Veldrake]\rA=1\r\n\n[Other]\r", "WindowMode", "1",
         "[Veldrake]\rA=1\r\nWindowMode=1\n\n[Other]\r"},
        {"padded value written as it reads", std::nullopt, "WindowMode", "  1\t ", "[Veldrake]\nWindowMode=1\n"},
        {"padded value into a padded slot", "[Veldrake]\nWindowMode =  0 \n", "WindowMode", " 1 ",
         "[Veldrake]\nWindowMode =  1 \n"},
    };
    for (const auto& c : cases) {
        std::remove(PathOf(kFile).c_str());
        if (c.before) Put(kFile, *c.before);
        ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", c.key, c.value), 0) << c.what;
        EXPECT_EQ(Get(kFile).value_or("<none>"), c.after) << c.what;
        EXPECT_EQ(Names(), std::vector<std::string>{kFile}) << c.what;
    }
}

TEST_F(ProfileWrite, RefusesTextThatWouldNotReadBack) {
    const struct { const char* section; const char* key; const char* value; } cases[] = {
        {"Veldrake", "Window\nMode", "1"}, {"Veld\rrake", "WindowMode", "1"}, {"Veldrake", "WindowMode", "1\n[X]"},
        {"Veldrake", "Win=dow", "1"},      {"Veldrake", "", "1"},            {"Veldrake", ";Key", "1"},
        {"Veldrake", " Key", "1"},         {" Veldrake", "Key", "1"},        {"Veldrake", "[Key", "1"},
    };
    Put(kFile, "[Veldrake]\nWindowMode=1\n");
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), c.section, c.key, c.value), -1) << c.key;
    }
    EXPECT_EQ(Get(kFile), "[Veldrake]\nWindowMode=1\n");
}

// Root can write a 0555 folder, so the folder that cannot be written is one
// that cannot exist: its parent is missing, or is a regular file.
TEST_F(ProfileWrite, FolderThatCannotBeWrittenChangesNothing) {
    Put("plain", "not a folder");
    EXPECT_EQ(ProfileWriteString(PathOf("missing/setting.ini").c_str(), "Veldrake", "WindowMode", "1"), -1);
    EXPECT_EQ(ProfileWriteString(PathOf("plain/setting.ini").c_str(), "Veldrake", "WindowMode", "1"), -1);
    EXPECT_EQ(Get("plain"), "not a folder");
    EXPECT_EQ(Names(), std::vector<std::string>{"plain"});
}

TEST_F(ProfileWrite, FolderAtThePathIsNotReplaced) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf(kFile)));
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "1"), -1);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// Making a link needs a privilege on Windows; where none can be made the
// case cannot be tried.
TEST_F(ProfileWrite, SymlinkWritesThroughToItsTarget) {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf("real")));
    Put("real/target.ini", "[Veldrake]\nWindowMode=1\n");
    std::error_code noLink;
    std::filesystem::create_symlink("real/target.ini", PathOf(kFile), noLink);
    if (noLink) GTEST_SKIP() << "no link can be made here: " << noLink.message();
    ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), 0);
    EXPECT_EQ(Get("real/target.ini"), "[Veldrake]\nWindowMode=0\n");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf(kFile)));
    EXPECT_EQ(Names(), (std::vector<std::string>{"real", kFile}));
}

TEST_F(ProfileWrite, DanglingSymlinkIsLeftAlone) {
    std::error_code noLink;
    std::filesystem::create_symlink("nowhere.ini", PathOf(kFile), noLink);
    if (noLink) GTEST_SKIP() << "no link can be made here: " << noLink.message();
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

TEST_F(ProfileWrite, RelativePathUsesTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    int result = ProfileWriteString(kFile, "Veldrake", "WindowMode", "1");
    int read = ProfileReadInt(kFile, "Veldrake", "WindowMode", 42);
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(Get(kFile), "[Veldrake]\nWindowMode=1\n");
}

}  // namespace
