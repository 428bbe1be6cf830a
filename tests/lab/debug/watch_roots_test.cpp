// The Watch's roots `boss` and `player` on a boss written as the template
// is (its state in a struct behind the Boss*, no globals): the struct found
// from the debug information, its fields read frame by frame, casts, and the
// conditions stops are written in.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "faulting_host.h"
#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"
#include "lab/debug/watch_slot.h"
#include "plugin/boss_plugin.h"

namespace {

class TrialBoss : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = LAB_TRIAL_BOSS;
        std::string error;
        const int memfd = SealedMemfdOf(path, &error);
        ASSERT_GE(memfd, 0) << error;
        const bool read = ReadDebugInfo(memfd, &info_, &error);
        close(memfd);
        ASSERT_TRUE(read) << error;
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        link_map* map = nullptr;
        ASSERT_EQ(dlinfo(library_, RTLD_DI_LINKMAP, &map), 0);
        create_ = reinterpret_cast<decltype(&DLL_Create)>(dlsym(library_, "_Z10DLL_CreatePiS_"));
        update_ = reinterpret_cast<decltype(&DLL_Update)>(dlsym(library_, "_Z10DLL_UpdateP4BossP6Player"));
        destroy_ = reinterpret_cast<decltype(&DLL_Destroy)>(dlsym(library_, "_Z11DLL_DestroyP4Boss"));
        ASSERT_TRUE(create_ && update_ && destroy_);
        boss_ = create_(&bossSlot_, &shotSlot_);
        ASSERT_NE(boss_, nullptr);
        player_.x = 200000;
        player_.y = 400000;
        // The host's table of the bench's records, as the host keeps it.
        records_[0] = reinterpret_cast<std::uint64_t>(boss_);
        records_[1] = reinterpret_cast<std::uint64_t>(&player_);
        bases_ = WatchBases{map->l_addr, reinterpret_cast<std::uint64_t>(records_)};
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
        ReadWatches(info_, {Compile(expression)}, bases_, InProcessMemoryReader(), &values);
        return values[0];
    }

    DebugInfo info_;
    void* library_ = nullptr;
    decltype(&DLL_Create) create_ = nullptr;
    decltype(&DLL_Update) update_ = nullptr;
    decltype(&DLL_Destroy) destroy_ = nullptr;
    int bossSlot_ = 0;
    int shotSlot_ = 0;
    Boss* boss_ = nullptr;
    Player player_{};
    std::uint64_t records_[2] = {};
    WatchBases bases_;
};

TEST_F(TrialBoss, BossIsTheAuthorsOwnStruct) {
    EXPECT_TRUE(info_.variables.empty()) << "the trial boss keeps no state in globals";
    EXPECT_EQ(WatchTypeName(info_, Compile("boss")), "TrialState");
    EXPECT_EQ(info_.bossNote, "boss is the plug-in's TrialState, which begins with the Boss");
    EXPECT_EQ(WatchTypeName(info_, Compile("player")), "Player");
    std::vector<std::string> labels;
    for (const WatchChild& child : WatchChildren(info_, Compile("boss"), 0, 100)) labels.push_back(child.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"boss", "shots", "frame", "phase", "phaseStart", "counter", "dx"}));
}

// Every spelling an author tries reads the same, after each of 400 frames,
// against what the boss and the player hold; the counter to its last bit.
TEST_F(TrialBoss, ReadsTheBossesStateFrameByFrame) {
    for (int frame = 1; frame <= 400; ++frame) {
        update_(boss_, &player_);
        player_.x += 1000;
        if (frame % 37 != 0) continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(Read("boss.frame").text, std::to_string(frame));
        EXPECT_EQ(Read("boss->frame").text, std::to_string(frame));
        EXPECT_EQ(Read("((TrialState*)boss)->frame").text, std::to_string(frame));
        EXPECT_EQ(Read("(*(TrialState*)boss).phase").text, std::to_string(frame / 150 % 4));
        EXPECT_EQ(Read("boss.boss.x").text, std::to_string(boss_->x));
        EXPECT_EQ(Read("((Boss*)boss)->param").text, std::to_string(boss_->param));
        EXPECT_EQ(Read("boss.shots[3].y").text, std::to_string(boss_->shots[3].y));
        EXPECT_EQ(Read("player.x").text, std::to_string(player_.x));
        const WatchValue counter = Read("boss.counter");
        ASSERT_TRUE(counter.integer);
        EXPECT_EQ(static_cast<long long>(counter.bits), 9007199254740993LL + frame);
        EXPECT_EQ(counter.text, std::to_string(9007199254740993LL + frame));
    }
    EXPECT_EQ(Read("boss.phaseStart[2]").text, "300");
}

// The host reads numbers through slots; a slot of a record's field reads
// what the Watch reads.
TEST_F(TrialBoss, SlotsReadTheRecordsToo) {
    for (int frame = 0; frame < 10; ++frame) update_(boss_, &player_);
    const std::vector<std::string> expressions = {"boss.frame", "((TrialState*)boss)->dx", "player.y", "boss.boss.y"};
    std::vector<WatchSlot> slots;
    for (const std::string& expression : expressions) {
        WatchSlot slot;
        std::string error;
        ASSERT_TRUE(MakeWatchSlot(info_, Compile(expression), &slot, &error)) << error;
        slots.push_back(slot);
    }
    double values[4];
    ReadWatchSlots(slots.data(), 4, bases_, InProcessMemoryReader(), values);
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], std::stod(Read("boss.dx").text));
    EXPECT_EQ(values[2], player_.y);
    EXPECT_EQ(values[3], boss_->y);
    // Where the host's table is not known, nothing is read, nothing faults.
    ReadWatchSlots(slots.data(), 4, WatchBases{bases_.loadBias, 0}, InProcessMemoryReader(), values);
    for (const double value : values) EXPECT_TRUE(std::isnan(value));
}

TEST_F(TrialBoss, SaysWhyAnExpressionCannotBeRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"g_lastShot", "g_lastShot is optimized out: this build keeps no place for it in memory"},
        {"(VortexState*)boss", "no type named 'VortexState' in the debug information"},
        {"boss.tmer", "TrialState has no field 'tmer'"},
        {"player.x.y", "player.x is not a struct (int)"},
        {"(TrialState**)boss", "(TrialState**): cast to one pointer at most"},
        {"*boss.frame", "boss.frame is not a pointer (int)"},
        {"((TrialState*)boss", "a '(' is not closed"},
    };
    for (const auto& [expression, message] : cases) {
        WatchPath path;
        std::string error;
        EXPECT_FALSE(CompileWatch(info_, expression, &path, &error)) << expression;
        EXPECT_EQ(error, message) << expression;
    }
}

// Conditions are split by the Watch's own grammar: a field reached with
// `->` is not a comparison, every comparison is one.
TEST(WatchCondition, SplitsAnyExpressionFromItsComparison) {
    struct Case {
        const char* text;
        const char* expression;
        WatchCompare compare;
        double value;
    };
    const Case cases[] = {
        {"g_state->phase > 1", "g_state->phase", WatchCompare::kGreater, 1},
        {"g_state->phase>=1", "g_state->phase", WatchCompare::kGreaterEqual, 1},
        {"((State*)boss)->timer < -2.5", "((State*)boss)->timer", WatchCompare::kLess, -2.5},
        {"boss->shots[3].x != 0x10", "boss->shots[3].x", WatchCompare::kNotEqual, 16},
        {"Tick(int, int)::calls == 3", "Tick(int, int)::calls", WatchCompare::kEqual, 3},
        {"pool.live <= 1e3", "pool.live", WatchCompare::kLessEqual, 1000},
        {"boss->phase changes", "boss->phase", WatchCompare::kChanges, 0},
    };
    for (const Case& c : cases) {
        WatchCondition condition;
        std::string error;
        ASSERT_TRUE(ParseWatchCondition(c.text, &condition, &error)) << c.text << ": " << error;
        EXPECT_EQ(condition.expression, c.expression) << c.text;
        EXPECT_EQ(condition.compare, c.compare) << c.text;
        EXPECT_EQ(condition.value, c.value) << c.text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"phase > one", "\"one\" is not a number to compare with"},
        {"> 3", "name a watched value before >"},
        {"phase", "write NAME == 3 (or !=, <, <=, >, >=), or NAME changes"},
        {"g_state->phase", "write NAME == 3 (or !=, <, <=, >, >=), or NAME changes"},
    };
    for (const auto& [text, message] : refused) {
        WatchCondition condition;
        std::string error;
        EXPECT_FALSE(ParseWatchCondition(text, &condition, &error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

// Which struct `boss` is, from the records alone: the one that begins with
// a Boss (a member or a base at offset 0), or the Boss when none or several do.
TEST(BenchRecords, BossIsTheOneStructThatBeginsWithTheBoss) {
    const auto record = [](DebugInfo* info, const char* name, int first, std::uint64_t offset, bool base) {
        DebugType type;
        type.kind = DebugTypeKind::kRecord;
        type.name = name;
        type.size = 128;
        DebugField field;
        field.name = base ? "Boss" : "boss";
        field.type = first;
        field.offset = offset;
        field.isBase = base;
        type.fields.push_back(field);
        info->types.push_back(type);
        const int index = static_cast<int>(info->types.size()) - 1;
        info->namedTypes.push_back({name, index, -1});
        return index;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::pair<std::uint64_t, bool>>> records;  // name, (offset, base)
        const char* boss;
    };
    const Case cases[] = {
        {"a member first", {{"State", {0, false}}}, "State"},
        {"a base", {{"Vortex", {0, true}}}, "Vortex"},
        {"not at the start", {{"Late", {8, false}}}, "Boss"},
        {"two of them", {{"A", {0, false}}, {"B", {0, false}}}, "Boss"},
        {"none", {}, "Boss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugInfo info;
        FindBenchRecords(&info);  // the bench's own Boss, as a build without debug information has it
        const int boss = info.bossType;
        for (const auto& [name, place] : c.records) record(&info, name, boss, place.first, place.second);
        std::sort(info.namedTypes.begin(), info.namedTypes.end(),
                  [](const DebugNamedType& a, const DebugNamedType& b) { return a.name < b.name; });
        FindBenchRecords(&info);
        EXPECT_EQ(DebugTypeName(info.types, info.bossType), c.boss);
        EXPECT_FALSE(info.bossNote.empty());
    }
}

// Without debug information the records are still there, as the header
// lays them out.
TEST(BenchRecords, ABuildWithoutDebugInformationStillHasTheRecords) {
    DebugInfo info;
    std::string error;
    const int fd = open(LAB_DEBUG_PLUGINS "/watch_boss_nodebug.so", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ReadDebugInfo(fd, &info, &error)) << error;
    close(fd);
    ASSERT_FALSE(info.hasDebugInfo);
    for (const char* expression : {"boss.x", "boss.shots[2].param2", "player.shotCount"}) {
        WatchPath path;
        EXPECT_TRUE(CompileWatch(info, expression, &path, &error)) << expression << ": " << error;
    }
    WatchPath path;
    ASSERT_TRUE(CompileWatch(info, "boss.shotCount", &path, &error));
    EXPECT_EQ(path.offsets, (std::vector<std::int64_t>{0, 56}));
    EXPECT_FALSE(CompileWatch(info, "g_frames", &path, &error));
    EXPECT_EQ(error, kNoDebugInfoNotice);
}

}  // namespace
