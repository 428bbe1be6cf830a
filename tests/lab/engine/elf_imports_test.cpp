// The imports of a plug-in and the warnings drawn from them: real plug-ins
// built with and without the risky calls, and the names that must and must
// not be taken for them.
#include "lab/engine/elf_imports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lab/engine/boss_file.h"
#include "tests/lab/lab_fixture.h"

namespace {

std::vector<char> Library(const std::string& path) {
    std::vector<char> bytes;
    std::string error;
    EXPECT_TRUE(ReadBossFile(path, &bytes, &error)) << error;
    return bytes;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ElfImportsTest, APluginsImportsAreItsUndefinedFunctionsOnly) {
    const std::vector<std::string> imports = ListImportedFunctions(Library(LabPlugin("lab_boss_imports")));
    EXPECT_TRUE(Has(imports, "sin"));
    EXPECT_TRUE(Has(imports, "rand"));
    EXPECT_TRUE(Has(imports, "calloc"));  // DLL_Create's
    // Its own exports are defined, not imported.
    EXPECT_FALSE(Has(imports, "_Z10DLL_UpdateP4BossP6Player"));
    EXPECT_EQ(std::count(imports.begin(), imports.end(), "sin"), 1);

    EXPECT_TRUE(ListImportedFunctions({}).empty());
    EXPECT_TRUE(ListImportedFunctions(std::vector<char>(100, 'x')).empty());
}

TEST(ElfImportsTest, RiskyImportsOfRealPluginsAreWarnedOfWithWhatToDoInstead) {
    const std::vector<PortabilityWarning> risks =
        FindPortabilityRisks(ListImportedFunctions(Library(LabPlugin("lab_boss_imports"))));
    ASSERT_EQ(risks.size(), 2u);
    EXPECT_EQ(risks[0].risk, PortabilityRisk::kFloatingPoint);
    EXPECT_EQ(risks[0].functions, std::vector<std::string>{"sin"});
    EXPECT_EQ(risks[1].risk, PortabilityRisk::kRandom);
    EXPECT_EQ(risks[1].functions, std::vector<std::string>{"rand"});
    const std::string text = DescribePortabilityRisks(risks);
    EXPECT_NE(text.find("sin (their results may differ"), std::string::npos) << text;
    EXPECT_NE(text.find("bosses/quorvane/fixed_trig.h"), std::string::npos) << text;
    EXPECT_NE(text.find("; rand ("), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);

    const std::vector<PortabilityWarning> clock =
        FindPortabilityRisks(ListImportedFunctions(Library(LabPlugin("lab_boss_clock"))));
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(clock[0].risk, PortabilityRisk::kClock);
    EXPECT_EQ(clock[0].functions, std::vector<std::string>{"std::chrono::steady_clock::now()"});

    // The sample boss steers by a fixed-point table and its own generator.
    const std::vector<std::string> sample = ListImportedFunctions(Library(LAB_SAMPLE_BOSS));
    EXPECT_FALSE(sample.empty());
    EXPECT_TRUE(FindPortabilityRisks(sample).empty());
    EXPECT_EQ(DescribePortabilityRisks({}), "");
}

// Every form of a loose function is caught, and the exact functions that
// share a prefix or a letter with one are not.
TEST(ElfImportsTest, NamesAreMatchedWholeInEveryForm) {
    const struct {
        const char* name;
        int risk;  // -1: none
    } cases[] = {
        {"sin", 0},       {"sinf", 0},       {"sinl", 0},      {"atan2", 0},     {"atan2f", 0},
        {"powl", 0},      {"expf", 0},       {"log10l", 0},    {"sincosf", 0},   {"hypot", 0},
        {"cbrtf", 0},     {"tanh", 0},       {"lgammal", 0},
        {"sqrt", -1},     {"sqrtf", -1},     {"floor", -1},    {"fmod", -1},     {"fma", -1},
        {"login", -1},    {"sinus", -1},     {"cosmos", -1},   {"expand", -1},   {"logb", -1},
        {"time", 1},      {"clock", 1},      {"clock_gettime", 1}, {"gettimeofday", 1},
        {"_ZNSt6chrono3_V212system_clock3nowEv", 1},
        {"timegm", -1},   {"times", -1},     {"clockf", -1},
        {"rand", 2},      {"srand", 2},      {"random", 2},    {"rand_r", 2},    {"drand48", 2},
        {"_ZNSt13random_device9_M_getvalEv", 2},
        {"randomize_layout", -1}, {"operand", -1},
    };
    for (const auto& c : cases) {
        const std::vector<PortabilityWarning> risks = FindPortabilityRisks({"memset", c.name, "free"});
        if (c.risk < 0) {
            EXPECT_TRUE(risks.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(risks.size(), 1u) << c.name;
        EXPECT_EQ(static_cast<int>(risks[0].risk), c.risk) << c.name;
    }
}

}  // namespace
