// A fresh folder per test for the settings-file tests, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "test_system.h"

class IniTestDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeScratchFolder("veldrake-ini-");
    }

    void TearDown() override {
        std::error_code ec;
        // A test may have taken the write bits away (on Windows: made a file
        // read-only); give them back so the folder can go.
        const std::filesystem::path top = LongFormOf(dir_);
        for (std::filesystem::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::permissions(top, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(top, ec);
    }

    std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }

    // The file's bytes, or nothing when it does not exist.
    std::optional<std::string> Get(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every name in the folder, hidden ones included, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

class ProfileRead : public IniTestDir {};
class ProfileWrite : public IniTestDir {};
