// What the lab's tests share: the test plug-ins by name, a headless kit, and
// a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
