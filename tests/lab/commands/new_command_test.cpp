// `veldrake-lab new`: a project of the author's own from the boss template,
// and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/lab/lab_fixture.h"

namespace fs = std::filesystem;

namespace {

class NewCommandTest : public LabProgramTest {};

std::set<std::string> FilesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(folder).string());
    }
    return files;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

TEST_F(NewCommandTest, MakesTheTemplateUnderTheFoldersNameWithNothingOfTheTemplatesNameLeft) {
    const fs::path project = Path("bosses/Mantis");
    const LabRun run = Lab("new '" + project.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Contains(run.out, "ctest --test-dir build")) << run.out;

    const std::set<std::string> expected = {".gitignore",       "CMakeLists.txt",  "CMakePresets.json",
                                            "Makefile",         "Mantis.cpp",      "README.md",
                                            "Image/mantis.png", "Image/mantis_shot.png", "recordings/fight.vrec"};
    EXPECT_EQ(FilesUnder(project), expected);
    for (const std::string& file : expected) {
        const std::string text = ReadBytes(project / file);
        for (const char* old : {"TemplateBoss", "template_boss", "template_shot"}) {
            EXPECT_FALSE(Contains(text, old)) << file << " still says " << old;
        }
    }
    EXPECT_TRUE(Contains(ReadText(project / "CMakeLists.txt"), "project(Mantis ")) << ReadText(project / "CMakeLists.txt");
    EXPECT_TRUE(Contains(ReadText(project / "CMakeLists.txt"), "Mantis.cpp"));
    EXPECT_TRUE(Contains(ReadText(project / "Makefile"), "Mantis.cpp"));
    const std::string source = ReadText(project / "Mantis.cpp");
    EXPECT_TRUE(Contains(source, "\"Image/mantis.png\"")) << source;
    EXPECT_TRUE(Contains(source, "\"Image/mantis_shot.png\"")) << source;
    EXPECT_TRUE(Contains(ReadText(project / ".gitignore"), "build*/"));
    const std::string readme = ReadText(project / "README.md");
    for (const char* command : {"cmake -S . -B build && cmake --build build", "veldrake-lab build/libQuorvane.so",
                                "ctest --test-dir build"}) {
        EXPECT_TRUE(Contains(readme, command)) << "the README does not say " << command;
    }
    // The pictures and the recorded fight are the template's own bytes.
    const fs::path from = LAB_BOSS_TEMPLATE;
    EXPECT_EQ(ReadBytes(project / "Image/mantis.png"), ReadBytes(from / "Image/template_boss.png"));
    EXPECT_EQ(ReadBytes(project / "Image/mantis_shot.png"), ReadBytes(from / "Image/template_shot.png"));
    EXPECT_EQ(ReadBytes(project / "recordings/fight.vrec"), ReadBytes(from / "recordings/fight.vrec"));
    // Nothing but the project is left beside it (no folder it was made in).
    EXPECT_EQ(FilesUnder(Path("bosses")).size(), expected.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("bosses")), fs::directory_iterator()), 1);
}

TEST_F(NewCommandTest, TheNameComesFromTheFolderHoweverWrittenOrFromName) {
    fs::create_directories(Path("empty/Wyrm"));
    struct Case {
        std::string arguments;
        std::string folder;
        std::string source;
    };
    const Case cases[] = {
        {"'" + Path("a/Drake/") + "'", "a/Drake", "Drake.cpp"},
        {"'" + Path("b/Drake/.") + "'", "b/Drake", "Drake.cpp"},
        {"'" + Path("c/my-boss") + "' --name Hydra_2", "c/my-boss", "Hydra_2.cpp"},
        // An empty folder is filled in place.
        {"'" + Path("empty/Wyrm") + "'", "empty/Wyrm", "Wyrm.cpp"},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab("new " + c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(fs::is_regular_file(Path(c.folder) + "/" + c.source)) << c.arguments;
    }
}

TEST_F(NewCommandTest, RefusesWithOneLineAndStatusTwoAndTouchesNothing) {
    fs::create_directories(Path("taken"));
    { std::ofstream(Path("taken/notes.txt")) << "mine\n"; }
    { std::ofstream(Path("a_file")) << "not a folder\n"; }
    struct Case {
        std::string arguments;
        const char* expected;
        std::string mustNotExist;  // "" where the folder is there already
    };
    const Case cases[] = {
        {"'" + Path("taken") + "'", "is not empty", ""},
        {"'" + Path("a_file") + "'", "is there and is not a folder", ""},
        {"'" + Path("my-boss") + "'", "\"my-boss\" cannot name a boss", Path("my-boss")},
        {"'" + Path("x1") + "' --name 9lives", "\"9lives\" cannot name a boss", Path("x1")},
        {"'" + Path("x2") + "' --name int", "\"int\" cannot name a boss", Path("x2")},
        {"'" + Path("x3") + "' --name class", "\"class\" cannot name a boss", Path("x3")},
        {"'" + Path("x4") + "' --name 'a b'", "\"a b\" cannot name a boss", Path("x4")},
        {"'" + Path("x5") + "' --name 'caf\xc3\xa9'", "cannot name a boss", Path("x5")},
        {"", "directory is required", ""},
    };
    for (const Case& c : cases) {
        const LabRun run = Lab("new " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.expected)) << c.arguments << "\n" << run.err;
        EXPECT_EQ(Lines(run.err), 1) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
        if (!c.mustNotExist.empty()) {
            EXPECT_FALSE(fs::exists(c.mustNotExist)) << c.arguments;
        }
    }
    EXPECT_EQ(FilesUnder(Path("taken")), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(ReadText(Path("a_file")), "not a folder\n");
}
