// The Watch on a boss loaded here: its variables listed from its DWARF, and
// their values read through a MemoryReader and checked frame by frame
// against what the boss itself reports.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "faulting_host.h"
#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"
#include "plugin/boss_plugin.h"
#include "plugins/watch_boss_truth.h"

namespace {

std::string PluginPath(const char* library) { return std::string(LAB_DEBUG_PLUGINS) + "/" + library; }

bool OpenDebugInfo(const std::string& path, DebugInfo* info, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot open";
        return false;
    }
    const bool opened = ReadDebugInfo(fd, info, error);
    close(fd);
    return opened;
}

// The watch boss, loaded in this process, with its DWARF read from a sealed
// memfd copy, as the lab holds the boss it hands its host.
class WatchBoss : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string path = PluginPath(GetParam());
        std::string error;
        const int memfd = SealedMemfdOf(path, &error);
        ASSERT_GE(memfd, 0) << error;
        const bool opened = ReadDebugInfo(memfd, &info_, &error);
        close(memfd);
        ASSERT_TRUE(opened) << error;
        ASSERT_TRUE(info_.hasDebugInfo);
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        link_map* map = nullptr;
        ASSERT_EQ(dlinfo(library_, RTLD_DI_LINKMAP, &map), 0);
        bias_ = map->l_addr;
        create_ = reinterpret_cast<decltype(&DLL_Create)>(dlsym(library_, "_Z10DLL_CreatePiS_"));
        update_ = reinterpret_cast<decltype(&DLL_Update)>(dlsym(library_, "_Z10DLL_UpdateP4BossP6Player"));
        destroy_ = reinterpret_cast<decltype(&DLL_Destroy)>(dlsym(library_, "_Z11DLL_DestroyP4Boss"));
        truth_ = reinterpret_cast<int (*)(WatchTruth*)>(dlsym(library_, "WatchBossTruth"));
        ASSERT_TRUE(create_ && update_ && destroy_ && truth_);
        boss_ = create_(&bossSlot_, &shotSlot_);
    }
    void TearDown() override {
        if (boss_) destroy_(boss_);
        if (library_) dlclose(library_);
    }

    WatchPath Compile(const std::string& expression) {
        WatchPath path;
        std::string error;
        EXPECT_TRUE(CompileWatch(info_, expression, &path, &error)) << expression << ": " << error;
        return path;
    }

    WatchValue Read(const std::string& expression) {
        std::vector<WatchValue> values;
        ReadWatches(info_, {Compile(expression)}, bias_, InProcessMemoryReader(), &values);
        return values[0];
    }

    void Frame() {
        Player player{};
        update_(boss_, &player);
    }

    DebugInfo info_;
    void* library_ = nullptr;
    std::uint64_t bias_ = 0;
    decltype(&DLL_Create) create_ = nullptr;
    decltype(&DLL_Update) update_ = nullptr;
    decltype(&DLL_Destroy) destroy_ = nullptr;
    int (*truth_)(WatchTruth*) = nullptr;
    int bossSlot_ = 0;
    int shotSlot_ = 0;
    Boss* boss_ = nullptr;
};

TEST_P(WatchBoss, ListsTheBossesOwnVariablesWithTheirTypes) {
    std::map<std::string, std::string> listed;
    for (const DebugVariable& variable : info_.variables) {
        listed[variable.name] = info_.types[variable.type].name;
        // Compiler and library internals are left out.
        EXPECT_NE(variable.name.rfind("std::", 0), 0u) << variable.name;
        EXPECT_NE(variable.name.rfind("__", 0), 0u) << variable.name;
        EXPECT_NE(variable.file.find("/watch_boss"), std::string::npos) << variable.name;
        EXPECT_GT(variable.line, 0) << variable.name;
    }
    const std::map<std::string, std::string> expected = {
        {"g_frames", "int"},
        {"g_speed", "float"},
        {"g_angle", "double"},
        {"g_precise", "long double"},
        {"g_enraged", "bool"},
        {"g_grade", "char"},
        {"g_byte", "unsigned char"},
        {"g_short", "short int"},
        {"g_big", "long long int"},
        {"g_huge", "uint64_t"},
        {"phase", "Phase"},
        {"pool", "Pool"},
        {"Pool::created", "int"},
        {"quorvane::g_state", "quorvane::State"},
        {"hidden", "int"},
        {"g_turret", "Turret"},
        {"g_flags", "Flags"},
        {"g_name", "char[16]"},
        {"g_grid", "int[3][4]"},
        {"g_boss", "Boss*"},
        {"g_freed", "int*"},
        {"g_null", "int*"},
        {"g_framesRef", "int&"},
        {"g_history", "std::vector<int, std::allocator<int> >"},
        {"Sweep()::angle", "int"},
        {"Tick(int)::calls", "int"},
        {"Tick(float)::calls", "int"},
        {"PhaseName()::text", "char[32]"},
        // One name in two files' anonymous namespaces: told apart by file.
        {"'watch_boss.cpp'::g_local", "int"},
        {"'watch_boss_extra.cpp'::g_local", "int"},
    };
    EXPECT_EQ(listed, expected);
}

// Every value the boss reports, read from outside after each of 40 frames,
// in one batch with two bad pointers among them.
TEST_P(WatchBoss, ReadsWhatTheBossSeesFrameByFrame) {
    WatchTruth truth[kWatchTruthCapacity];
    const int count = truth_(truth);
    std::vector<WatchPath> watches;
    for (int i = 0; i < count; ++i) watches.push_back(Compile(truth[i].expression));
    watches.push_back(Compile("g_freed[0]"));
    watches.push_back(Compile("g_null[0]"));
    const MemoryReader reader = InProcessMemoryReader();
    std::vector<WatchValue> values;
    for (int frame = 1; frame <= 40; ++frame) {
        Frame();
        ASSERT_EQ(truth_(truth), count);
        ReadWatches(info_, watches, bias_, reader, &values);
        ASSERT_EQ(values.size(), watches.size());
        for (int i = 0; i < count; ++i) {
            const WatchValue& value = values[i];
            SCOPED_TRACE(std::string(truth[i].expression) + " at frame " + std::to_string(frame) +
                         ": " + value.text);
            ASSERT_TRUE(value.readable);
            if (truth[i].text[0] != '\0') {
                EXPECT_EQ(value.text, truth[i].text);
            }
            if (value.numeric) {
                EXPECT_EQ(value.number, truth[i].number);
            } else {
                EXPECT_NE(truth[i].text[0], '\0') << "only text is known for what is not a number";
            }
        }
        for (std::size_t i = count; i < values.size(); ++i) {
            EXPECT_FALSE(values[i].readable) << watches[i].expression;
            EXPECT_EQ(values[i].text, "unreadable");
        }
    }
}

TEST_P(WatchBoss, ShowsAggregatesAsSummaries) {
    Frame();
    Frame();
    const WatchValue state = Read("quorvane::g_state");
    EXPECT_TRUE(state.readable);
    EXPECT_FALSE(state.numeric);
    EXPECT_EQ(state.text, "{phase = " + Read("quorvane::g_state.phase").text +
                              ", timer = " + Read("quorvane::g_state.timer").text +
                              ", speed = " + Read("quorvane::g_state.speed").text +
                              ", angle = " + Read("quorvane::g_state.angle").text + "}");
    const WatchValue grid = Read("g_grid");
    EXPECT_EQ(grid.text, "{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, " + Read("g_grid[2][3]").text + "}}");
    // Base class fields and an anonymous union's in line.
    EXPECT_EQ(Read("g_turret").text.rfind("{hp = ", 0), 0u);
    EXPECT_NE(Read("g_turret").text.find(", reload = "), std::string::npos);
    EXPECT_NE(Read("g_turret").text.find(", charge = " + Read("g_turret.charge").text + ", heat = "),
              std::string::npos);
    EXPECT_EQ(Read("g_flags").text, "{armed = " + Read("g_flags.armed").text + ", level = " +
                                        Read("g_flags.level").text + ", mode = " +
                                        Read("g_flags.mode").text + "}");
    // Fields of a base class reached through an empty base (std::allocator).
    EXPECT_EQ(Read("g_history").text.rfind("{_M_impl = {_M_start = 0x", 0), 0u) << Read("g_history").text;
    // A long array is cut short with "...".
    const WatchValue shots = Read("pool.shots");
    EXPECT_LE(shots.text.size(), 200u);
    EXPECT_EQ(shots.text.substr(shots.text.size() - 4), "...}") << shots.text;
    EXPECT_EQ(Read("g_freed").text.rfind("0x", 0), 0u);
    EXPECT_EQ(Read("g_null").text, "0x0");
}

TEST_P(WatchBoss, ExpandsRecordsArraysAndPointers) {
    struct Case {
        const char* expression;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"pool", {"live", "shots"}},
        {"pool.shots", {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]"}},
        {"g_boss",
         {"x", "y", "width", "height", "hitWidth", "hitHeight", "active", "graphic", "param", "shots",
          "shotCount"}},
        {"g_turret", {"hp", "reload", "charge", "heat"}},
        {"g_flags", {"armed", "level", "mode"}},
        {"g_grid", {"[0]", "[1]", "[2]"}},
        {"g_freed", {"[0]"}},
        {"g_frames", {}},
        {"g_flags.level", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expression);
        const WatchPath path = Compile(test.expression);
        EXPECT_EQ(WatchChildCount(info_, path), test.labels.size());
        std::vector<std::string> labels;
        for (const WatchChild& child : WatchChildren(info_, path, 0, 100)) {
            labels.push_back(child.label);
            // A child picked into the Watch by its expression is the same value.
            const WatchPath again = Compile(child.path.expression);
            EXPECT_EQ(again.offsets, child.path.offsets) << child.path.expression;
            EXPECT_EQ(again.type, child.path.type) << child.path.expression;
            EXPECT_EQ(again.bitSize, child.path.bitSize) << child.path.expression;
        }
        EXPECT_EQ(labels, test.labels);
    }
    const std::vector<WatchChild> page = WatchChildren(info_, Compile("pool.shots"), 2, 3);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].path.expression, "pool.shots[2]");
    EXPECT_EQ(page[2].path.expression, "pool.shots[4]");
    EXPECT_EQ(WatchChildren(info_, Compile("g_boss"), 0, 1)[0].path.expression, "g_boss->x");
}

TEST_P(WatchBoss, RefusesExpressionsItCannotRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"nope", "no variable named 'nope'"},
        {"nope.x", "no variable named 'nope'"},
        {"Tick()::calls", "'Tick()::calls' names 2 variables: Tick(float)::calls, Tick(int)::calls"},
        {"g_local.x",
         "'g_local' names 2 variables: 'watch_boss.cpp'::g_local, 'watch_boss_extra.cpp'::g_local"},
        {"quorvane::g_state.tmer", "quorvane::State has no field 'tmer'"},
        {"pool.shots[8].x", "index 8 is past the end of pool.shots (8 elements)"},
        {"pool->live", "pool is not a pointer (Pool): use '.'"},
        {"g_frames[0]", "g_frames is not an array or a pointer to one (int)"},
        {"g_frames.x", "g_frames is not a struct (int)"},
        {"pool.shots[x]", "an index in [] must be a number from 0, after pool.shots"},
        {"pool.shots[-1]", "an index in [] must be a number from 0, after pool.shots"},
        {"pool.", "a field name must follow pool."},
        {"g_flags.armed.x", "g_flags.armed is a bit-field: nothing follows it"},
        {"pool.live+1", "unexpected '+1' after pool.live"},
        {"  ", "empty watch expression"},
    };
    for (const auto& [expression, message] : cases) {
        WatchPath path;
        std::string error;
        EXPECT_FALSE(CompileWatch(info_, expression, &path, &error)) << expression;
        EXPECT_EQ(error, message) << expression;
    }
}

TEST_P(WatchBoss, AcceptsTheOtherSpellingsOfAName) {
    const std::pair<const char*, const char*> cases[] = {
        {"(anonymous namespace)::hidden", "hidden"},
        {"Sweep(bool)::angle", "Sweep()::angle"},
        {" pool . shots [3] . x ", "pool.shots[3].x"},
        {"g_boss.param", "g_boss.param"},
        {"g_history._M_impl._M_start", "g_history._M_impl._M_start"},
    };
    for (const auto& [expression, compiled] : cases) EXPECT_EQ(Compile(expression).expression, compiled);
    EXPECT_EQ(Compile("g_boss.param").offsets, Compile("g_boss->param").offsets);
}

// The lab reads the host's memory from outside: a forked copy of this
// process reads alike through process_vm_readv.
TEST_P(WatchBoss, ReadsAnotherProcessAlike) {
    for (int frame = 0; frame < 5; ++frame) Frame();
    WatchTruth truth[kWatchTruthCapacity];
    const int count = truth_(truth);
    std::vector<WatchPath> watches;
    for (int i = 0; i < count; ++i) watches.push_back(Compile(truth[i].expression));
    watches.push_back(Compile("g_freed[0]"));
    std::vector<WatchValue> here;
    ReadWatches(info_, watches, bias_, InProcessMemoryReader(), &here);
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    Frame();  // only this process moves on
    std::vector<WatchValue> there;
    ReadWatches(info_, watches, bias_, ProcessMemoryReader(child), &there);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(there.size(), here.size());
    for (std::size_t i = 0; i < here.size(); ++i) {
        EXPECT_EQ(there[i].text, here[i].text) << watches[i].expression;
        EXPECT_EQ(there[i].readable, here[i].readable) << watches[i].expression;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WatchBoss, testing::Values("watch_boss_o0.so", "watch_boss_o2.so"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(DebugInfo, ABuildWithoutDebugInformationListsNothingAndSaysSo) {
    for (const char* library : {"watch_boss_nodebug.so", "watch_boss_stripped.so"}) {
        SCOPED_TRACE(library);
        DebugInfo info;
        std::string error;
        ASSERT_TRUE(OpenDebugInfo(PluginPath(library), &info, &error)) << error;
        EXPECT_FALSE(info.hasDebugInfo);
        EXPECT_TRUE(info.variables.empty());
        WatchPath path;
        EXPECT_FALSE(CompileWatch(info, "g_frames", &path, &error));
        EXPECT_EQ(error, kNoDebugInfoNotice);
    }
    EXPECT_EQ(std::string(kNoDebugInfoNotice),
              "built without debug information: build with -g (the template's RelWithDebInfo keeps it)");
}

TEST(DebugInfo, AFileThatIsNoLibraryIsAnError) {
    DebugInfo info;
    std::string error;
    EXPECT_FALSE(OpenDebugInfo(WATCH_BOSS_SOURCE, &info, &error));
    EXPECT_EQ(error, "not a shared library (no ELF header)");
    EXPECT_FALSE(info.hasDebugInfo);
}

}  // namespace
