// The settings-file writer and what only POSIX systems keep of a file:
// permission bits, the umask, holes, a limit on file size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/profile.h"
#include "ini_test_dir.h"

namespace {

constexpr const char* kFile = "setting.ini";

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(ProfileWrite, SparseFilesStaySparse) {
    const struct { const char* what; off_t size; } cases[] = {
        {"1 GiB", off_t{1} << 30},
        {"within the limit", kProfileMaxBytes / 2},
    };
    for (const auto& c : cases) {
        Put(kFile, "[Veldrake]\nWindowMode=1\n");
        ASSERT_EQ(truncate(PathOf(kFile).c_str(), c.size), 0) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(PathOf(kFile).c_str(), &st), 0);
        if (st.st_blocks * 512 >= c.size) GTEST_SKIP() << "this file system makes no holes";
        EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1) << c.what;
        struct stat after {};
        ASSERT_EQ(stat(PathOf(kFile).c_str(), &after), 0);
        EXPECT_EQ(after.st_size, c.size) << c.what;
        EXPECT_EQ(after.st_blocks, st.st_blocks) << c.what;
        EXPECT_EQ(after.st_ino, st.st_ino) << c.what << ": the file was replaced";
        EXPECT_EQ(Names(), std::vector<std::string>{kFile}) << c.what;
    }
}

TEST_F(ProfileWrite, NewFileTakesTheUmask) {
    mode_t old = umask(027);
    int result = ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "1");
    umask(old);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ModeOf(PathOf(kFile)), 0640u);
}

TEST_F(ProfileWrite, KeepsPermissions) {
    Put(kFile, "[Veldrake]\nWindowMode=1\n");
    ASSERT_EQ(chmod(PathOf(kFile).c_str(), 0600), 0);
    ASSERT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), 0);
    EXPECT_EQ(ModeOf(PathOf(kFile)), 0600u);
    EXPECT_EQ(Get(kFile), "[Veldrake]\nWindowMode=0\n");
}

// Root may write any file, so what is checked here is that a file with no
// write bit is still left alone, byte for byte and mode for mode.
TEST_F(ProfileWrite, ReadOnlyFileLeftAsItWas) {
    const std::string before = "; hand made\r\n[Veldrake]\r\nWindowMode=yes\r\n";
    Put(kFile, before);
    ASSERT_EQ(chmod(PathOf(kFile).c_str(), 0444), 0);
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Other", "Key", "0"), -1);
    EXPECT_EQ(Get(kFile), before);
    EXPECT_EQ(ModeOf(PathOf(kFile)), 0444u);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// The same with a 0555 folder, where the permission bits do keep us out.
TEST_F(ProfileWrite, ReadOnlyFolderWhenNotRoot) {
    Put(kFile, "[Veldrake]\nWindowMode=1\n");
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    if (access(dir_.c_str(), W_OK) == 0) GTEST_SKIP() << "running as root: a 0555 folder is still writable";
    EXPECT_EQ(ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0"), -1);
    EXPECT_EQ(Get(kFile), "[Veldrake]\nWindowMode=1\n");
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

// A write that fails half way (here the file-size limit stops it after the
// temporary file exists) must remove the temporary and keep the old file.
TEST_F(ProfileWrite, FailedWriteLeavesNoTemporary) {
    const std::string before = "[Veldrake]\nWindowMode=1\n; " + std::string(4096, 'x') + "\n";
    Put(kFile, before);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 100;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = ProfileWriteString(PathOf(kFile).c_str(), "Veldrake", "WindowMode", "0");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Get(kFile), before);
    EXPECT_EQ(Names(), std::vector<std::string>{kFile});
}

}  // namespace
