// What the lab's tests share: the test plug-ins by name, a headless kit, and
// a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/kit.h"
#include "kit/kit_testing.h"
#include "sim/simulation.h"

// tests/lab/liblab_boss_<name>.so and the like.
inline std::string LabPlugin(const std::string& name) {
    return std::string(LAB_TEST_PLUGINS) + "/lib" + name + ".so";
}

class LabHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        KitUseHeadless(1);
        ASSERT_EQ(KitStart(), 0) << KitStartError();
    }
    void TearDown() override { KitEnd(); }
};

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lab-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct LabRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The processes this test has started and not yet reaped (zombies too: a
// child ended but never waited for is still one left behind).
inline int ChildProcesses() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const std::string stat = ReadText(std::string("/proc/") + entry->d_name + "/stat");
        // pid (comm) state ppid ...
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        std::string ppid;
        rest >> state >> ppid;
        if (ppid == self) ++count;
    }
    closedir(proc);
    return count;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline int Lines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The veldrake-lab program run as an author runs it, in a scratch folder of
// the test's own.
class LabProgramTest : public ::testing::Test {
protected:
    LabRun Lab(const std::string& arguments) {
        const std::string out = folder_ / "out.txt";
        const std::string err = folder_ / "err.txt";
        const std::string command = std::string("'") + LAB_PROGRAM + "' " + arguments + " >'" + out +
                                    "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return LabRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
    }
    std::string Path(const std::string& name) { return folder_ / name; }

    ScratchFolder folder_;
};
