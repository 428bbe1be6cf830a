// A boss library's file before it is loaded: a real plug-in passes, the same
// plug-in cut anywhere (a copy or a build in progress) is "not a complete
// library", and libraries for another machine or of another kind say what
// they are. None of them may reach dlopen, where they crash or puzzle.
#include "lab/engine/boss_file.h"

#include <gtest/gtest.h>
#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "lab/engine/printable_name.h"
#include "tests/lab/lab_fixture.h"

namespace {

std::vector<char> SampleBoss() {
    std::vector<char> bytes;
    std::string error;
    EXPECT_TRUE(ReadBossFile(LAB_SAMPLE_BOSS, &bytes, &error)) << error;
    return bytes;
}

template <class T> T At(const std::vector<char>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <class T> void Put(std::vector<char>* bytes, std::size_t offset, T value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

// Where the pieces of a whole library begin and end: the places a cut is
// most likely to slip through a check that looks only at some of them.
std::set<std::size_t> Boundaries(const std::vector<char>& bytes) {
    const auto header = At<Elf64_Ehdr>(bytes, 0);
    std::set<std::size_t> at = {header.e_phoff, header.e_shoff,
                                header.e_phoff + std::size_t{header.e_phnum} * header.e_phentsize,
                                header.e_shoff + std::size_t{header.e_shnum} * header.e_shentsize};
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        const auto segment = At<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
        at.insert(segment.p_offset);
        at.insert(segment.p_offset + segment.p_filesz);
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = At<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr));
        if (section.sh_type == SHT_NOBITS) continue;
        at.insert(section.sh_offset);
        at.insert(section.sh_offset + section.sh_size);
    }
    return at;
}

TEST(BossFileTest, TheSampleBossIsACompleteLibraryAndEveryCutOfItIsNot) {
    const std::vector<char> whole = SampleBoss();
    ASSERT_GT(whole.size(), 8192u);
    std::string error;
    ASSERT_TRUE(CheckCompleteSharedObject(whole, &error)) << error;

    // Every length up to 4 KB (the headers and the first pages), every 61st
    // after it, and one byte either side of where each piece starts and ends.
    std::set<std::size_t> cuts;
    for (std::size_t keep = 0; keep <= 4096; ++keep) cuts.insert(keep);
    for (std::size_t keep = 4096; keep < whole.size(); keep += 61) cuts.insert(keep);
    for (std::size_t edge : Boundaries(whole)) {
        for (std::size_t keep : {edge - 1, edge, edge + 1}) {
            if (keep < whole.size()) cuts.insert(keep);
        }
    }
    cuts.insert(whole.size() - 1);
    for (std::size_t keep : cuts) {
        const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        error.clear();
        ASSERT_FALSE(CheckCompleteSharedObject(cut, &error)) << "cut to " << keep << " bytes";
        ASSERT_EQ(error.rfind("not a complete library (still being written?)", 0), 0u)
            << "cut to " << keep << " bytes: " << error;
        ASSERT_EQ(error.find('\n'), std::string::npos);
    }
}

struct Foreign {
    const char* name;
    std::function<void(std::vector<char>*)> edit;
    const char* expected;
};

// Libraries that are complete but not for this lab, made from the sample
// boss by changing the header field that tells.
TEST(BossFileTest, ALibraryOfAnotherKindSaysWhatItIs) {
    const std::vector<char> whole = SampleBoss();
    const auto header = At<Elf64_Ehdr>(whole, 0);
    const std::uint16_t otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const Foreign cases[] = {
        {"text", [](std::vector<char>* b) { std::memcpy(b->data(), "#!/bin/sh\n", 10); },
         "not a shared library (no ELF header"},
        {"32-bit", [](std::vector<char>* b) { (*b)[EI_CLASS] = ELFCLASS32; }, "a 32-bit library; the lab loads 64-bit "},
        {"big-endian", [](std::vector<char>* b) { (*b)[EI_DATA] = ELFDATA2MSB; }, "a big-endian library"},
        {"other machine",
         [&](std::vector<char>* b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), otherMachine); },
         otherMachine == EM_AARCH64 ? "a library for AArch64 (64-bit ARM), not for x86-64 (this machine)"
                                    : "a library for x86-64, not for AArch64 (64-bit ARM) (this machine)"},
        {"program", [](std::vector<char>* b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC); },
         "a program, not a shared library"},
        {"object file", [](std::vector<char>* b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_REL); },
         "an object file (.o), not a shared library"},
        {"no dynamic section",
         [&](std::vector<char>* b) {
             for (unsigned i = 0; i < header.e_phnum; ++i) {
                 const std::size_t at = header.e_phoff + i * sizeof(Elf64_Phdr);
                 if (At<Elf64_Phdr>(*b, at).p_type == PT_DYNAMIC) Put<std::uint32_t>(b, at, PT_NULL);
             }
         },
         "without a dynamic section"},
        {"odd section header size",
         [](std::vector<char>* b) { Put<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shentsize), 20); },
         "a damaged ELF file (section header size 20)"},
        {"section headers moved past the end",
         [&](std::vector<char>* b) {
             Put<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), b->size() - 64);
         },
         "not a complete library (still being written?): the section header table reaches byte"},
        {"a segment claiming more than the file",
         [&](std::vector<char>* b) {
             const std::size_t filesz = header.e_phoff + offsetof(Elf64_Phdr, p_filesz);
             Put<std::uint64_t>(b, filesz, ~std::uint64_t{0} - 4096);
         },
         "not a complete library (still being written?): segment 0 reaches byte"},
    };
    for (const Foreign& c : cases) {
        std::vector<char> bytes = whole;
        c.edit(&bytes);
        std::string error;
        EXPECT_FALSE(CheckCompleteSharedObject(bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
}

TEST(BossFileTest, PathsThatHoldNoLibraryFileGiveOneLineNamingThePath) {
    ScratchFolder folder;
    const std::string oddName = folder / "boss\n\x1b[2J.so";
    std::filesystem::create_directory(oddName);
    const std::string big = folder / "huge.so";
    { std::ofstream(big) << "\x7f" "ELF"; }
    std::filesystem::resize_file(big, kMaxBossFileBytes + 1);
    const std::string empty = folder / "empty.so";
    { std::ofstream{empty}; }

    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {oddName, folder / "boss\\n\\x1B[2J.so: is a directory, not a file"},
        {big, big + ": is 268,435,457 bytes, more than the 256 MiB allowed"},
        {folder / "none.so", folder / "none.so: does not exist"},
        {empty, empty + ": not a complete library (still being written?): the file is empty"},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes;
        std::string error;
        EXPECT_FALSE(ReadCompleteBossFile(c.path, &bytes, &error)) << c.expected;
        EXPECT_EQ(error, c.expected);
    }
    std::vector<char> bytes;
    std::string error;
    EXPECT_TRUE(ReadCompleteBossFile(LAB_SAMPLE_BOSS, &bytes, &error)) << error;
}

TEST(PrintableNameTest, ControlCharactersAndBrokenUtf8AreEscapedAndNothingElse) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"libQuorvane.so", "libQuorvane.so"},
        {"my boss (v2) $HOME\\x.so", "my boss (v2) $HOME\\x.so"},
        {"Bossgegner-\xc3\xa4\xe2\x82\xac\xf0\x9f\x90\x89.so", "Bossgegner-\xc3\xa4\xe2\x82\xac\xf0\x9f\x90\x89.so"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"csi\xc2\x9b" "2J", "csi\\xC2\\x9B2J"},               // a C1 control, in UTF-8
        {"latin1-\xe4.so", "latin1-\\xE4.so"},                  // not UTF-8
        {"cut\xe2\x82", "cut\\xE2\\x82"},                       // a sequence cut short
        {"overlong\xc0\xaf", "overlong\\xC0\\xAF"},
        {"surrogate\xed\xa0\x80", "surrogate\\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableName(c.text), c.printed) << c.printed;
}

}  // namespace
