// A scratch folder for the tests of the kit's file reader, and the shape of
// a case it must refuse.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/file_read.h"
#include "test_system.h"

class KitFileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeScratchFolder("kit-file-");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    std::string dir_;
};

struct Refusal {
    const char* name;
    std::string path;
    KitFileFault fault;
    const char* words;
};

