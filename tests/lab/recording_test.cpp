#include "lab/engine/recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "lab_fixture.h"

namespace {

StateSnapshot MakeSnapshot(int seed, int bossShots) {
    StateSnapshot s;
    s.groups[kGroupPlayer] = {320000 + seed, 240000, 32000, 32000, 8000, 8000, 1, 0, 100};
    s.groups[kGroupPlayerShots] = {1, 1000 * seed, 2, 3, 4, 5, 6, 1, 0, 0};
    s.groups[kGroupBoss] = {seed, 2, 3, 4, 5, 6, 1, seed * 7, bossShots};
    s.groups[kGroupBossShots] = {bossShots};
    for (int i = 0; i < bossShots; ++i) {
        for (int f = 0; f < kShotFields; ++f) s.groups[kGroupBossShots].push_back(seed * 100 + i * 10 + f);
    }
    return s;
}

// 130 frames of changing input, checkpoints every 60: at 60, 120 and 130.
Recording MakeRecording() {
    Recording r;
    r.labVersion = "0.1.0";
    r.bossName = "libQuorvane.so";
    r.bossDigest = BossDigest{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    r.checkpointInterval = 60;
    for (int f = 0; f < 130; ++f) r.input.push_back(static_cast<std::uint8_t>((f / 7) % 3 == 0 ? 0x10 : 0x12));
    int seed = 1;
    for (std::uint32_t frame : CheckpointFrames(130, 60)) {
        RecordingAddCheckpoint(&r, frame, MakeSnapshot(seed, 3 + seed));
        ++seed;
    }
    return r;
}

// Where the input stream starts in an encoded recording.
std::size_t InputStreamOffset(const Recording& r) {
    return 8 + 4 + 2 + r.labVersion.size() + 2 + r.bossName.size() + 16 + 4 + 4;
}

}  // namespace

TEST(CheckpointFramesTest, EveryIntervalAndTheLastFrame) {
    EXPECT_TRUE(CheckpointFrames(0, 60).empty());
    EXPECT_TRUE(CheckpointFrames(59, 60) == std::vector<std::uint32_t>{59});
    EXPECT_TRUE((CheckpointFrames(120, 60) == std::vector<std::uint32_t>{60, 120}));
    EXPECT_TRUE((CheckpointFrames(130, 60) == std::vector<std::uint32_t>{60, 120, 130}));
}

TEST(RecordingTest, RoundTripKeepsEveryFieldAndEveryCheckpointsValues) {
    const Recording original = MakeRecording();
    const std::vector<std::uint8_t> bytes = EncodeRecording(original);
    Recording read;
    std::string error;
    ASSERT_TRUE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << error;
    // Checkpoints over every frame: written as version 1, which older labs read.
    EXPECT_EQ(read.formatVersion, 1u);
    EXPECT_EQ(RecordingCheckedFrames(read), original.input.size());
    EXPECT_EQ(read.labVersion, original.labVersion);
    EXPECT_EQ(read.bossName, original.bossName);
    EXPECT_TRUE(read.bossDigest == original.bossDigest);
    EXPECT_EQ(read.checkpointInterval, 60u);
    EXPECT_EQ(read.input, original.input);
    ASSERT_EQ(read.checkpoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.checkpoints[i].frame, original.checkpoints[i].frame);
        EXPECT_TRUE(read.checkpoints[i].hashes == original.checkpoints[i].hashes);
        StateSnapshot values;
        ASSERT_TRUE(RecordingSnapshotAt(read, i, &values, &error)) << error;
        const StateSnapshot expected = MakeSnapshot(static_cast<int>(i) + 1, 4 + static_cast<int>(i));
        for (int g = 0; g < kStateGroupCount; ++g) EXPECT_EQ(values.groups[g], expected.groups[g]) << g;
        EXPECT_TRUE(HashSnapshot(values) == read.checkpoints[i].hashes);
    }
}

// A session saved past a frame no host could run: its checkpoints cover the
// first frames only, and the rest of the input is kept all the same.
TEST(RecordingTest, PartlyCheckedRecordingKeepsAllItsInput) {
    Recording partly = MakeRecording();
    partly.checkedFrames = 60;
    partly.checkpoints.resize(1);
    partly.snapshotBlocks.clear();
    const std::vector<std::uint8_t> bytes = EncodeRecording(partly);
    Recording read;
    std::string error;
    ASSERT_TRUE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << error;
    EXPECT_EQ(read.formatVersion, 2u);
    EXPECT_EQ(RecordingCheckedFrames(read), 60u);
    EXPECT_EQ(read.input, partly.input);
    ASSERT_EQ(read.checkpoints.size(), 1u);
    EXPECT_EQ(read.checkpoints[0].frame, 60u);

    // Claiming more checked frames than frames is damage.
    std::vector<std::uint8_t> claims = bytes;
    const std::size_t checkedAt = InputStreamOffset(partly);
    claims[checkedAt] = 200;
    EXPECT_FALSE(DecodeRecording(claims.data(), claims.size(), &read, &error));
}

TEST(RecordingTest, FileRoundTripLeavesOnlyTheFile) {
    ScratchFolder folder;
    const std::string path = folder / "fight.vrec";
    std::string error;
    ASSERT_TRUE(WriteRecording(path, MakeRecording(), &error)) << error;
    ASSERT_TRUE(WriteRecording(path, MakeRecording(), &error)) << error;  // over an old one
    Recording read;
    ASSERT_TRUE(ReadRecording(path, &read, &error)) << error;
    EXPECT_EQ(read.input.size(), 130u);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";

    EXPECT_FALSE(WriteRecording(folder / "no/such/folder.vrec", MakeRecording(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(ReadRecording(folder / "missing.vrec", &read, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

struct DamageCase {
    const char* name;
    std::function<std::vector<std::uint8_t>(const Recording&)> make;
    const char* expected;
};

TEST(RecordingTest, DamagedFilesGiveOneClearLine) {
    const DamageCase cases[] = {
        {"empty file", [](const Recording&) { return std::vector<std::uint8_t>{}; }, "wrong magic"},
        {"truncated header",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b.resize(20);
             return b;
         },
         "truncated in the header"},
        {"wrong magic",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b[0] = 'X';
             return b;
         },
         "wrong magic"},
        {"foreign file",
         [](const Recording&) {
             const std::string png = "\x89PNG\r\n\x1a\n and the rest of an image";
             return std::vector<std::uint8_t>(png.begin(), png.end());
         },
         "wrong magic"},
        {"future version",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b[8] = static_cast<std::uint8_t>(kRecordingFormatVersion + 1);
             return b;
         },
         "newer than this lab reads"},
        {"truncated input stream",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b.resize(InputStreamOffset(r) + 4 + 3);
             return b;
         },
         "truncated in the input stream"},
        {"input runs short of the frame count",
         [](const Recording& r) {
             Recording shorter = r;
             shorter.input.pop_back();
             auto b = EncodeRecording(shorter);
             // The header still claims the frames of the original.
             b[InputStreamOffset(r) - 8] = static_cast<std::uint8_t>(r.input.size());
             return b;
         },
         "do not add up to the frame count"},
        {"checkpoint count mismatch",
         [](const Recording& r) {
             Recording fewer = r;
             fewer.checkpoints.pop_back();
             fewer.snapshotBlocks.clear();
             return EncodeRecording(fewer);
         },
         "checkpoint count mismatch"},
        {"a byte damaged in the middle",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b[b.size() / 2] ^= 0x40;
             return b;
         },
         "damaged"},
        {"cut before the checksum",
         [](const Recording& r) {
             auto b = EncodeRecording(r);
             b.resize(b.size() - 3);
             return b;
         },
         "truncated"},
    };
    const Recording good = MakeRecording();
    for (const DamageCase& c : cases) {
        const std::vector<std::uint8_t> bytes = c.make(good);
        Recording read;
        std::string error;
        EXPECT_FALSE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        EXPECT_TRUE(read.input.empty()) << c.name << ": a failed read must leave nothing half-read";
    }
}

// Random damage of every kind: the reader fails with one line or reads a
// recording whose checkpoint values all decode, and never crashes (the
// sanitizer build watches every read).
TEST(RecordingTest, RandomDamageNeverCrashesTheReader) {
    const std::vector<std::uint8_t> good = EncodeRecording(MakeRecording());
    std::mt19937 random(1234);
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
                case 0: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: bytes[at] = static_cast<std::uint8_t>(random()); break;
                case 2: bytes.resize(at + 1); break;
                default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
            }
        }
        Recording read;
        std::string error;
        if (DecodeRecording(bytes.data(), bytes.size(), &read, &error)) {
            for (std::size_t i = 0; i < read.snapshotBlocks.size(); ++i) {
                StateSnapshot values;
                RecordingSnapshotAt(read, i, &values, &error);
            }
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

TEST(StateSnapshotTest, NamesTheFirstDifferingRecordAndField) {
    const StateSnapshot a = MakeSnapshot(1, 20);
    StateSnapshot b = a;
    b.groups[kGroupBossShots][1 + 17 * kShotFields + 0] += 1000;  // boss shot 17 x
    b.groups[kGroupBossShots][1 + 18 * kShotFields + 1] += 5;     // a later one too
    const std::int32_t x = a.groups[kGroupBossShots][1 + 17 * kShotFields];
    EXPECT_EQ(DescribeFirstDifference(kGroupBossShots, a.groups[kGroupBossShots], b.groups[kGroupBossShots]),
              "boss shot 17 x: recorded " + std::to_string(x) + ", now " + std::to_string(x + 1000));

    b.groups[kGroupPlayer][7] = 42;  // param
    EXPECT_EQ(DescribeFirstDifference(kGroupPlayer, a.groups[kGroupPlayer], b.groups[kGroupPlayer]),
              "player param: recorded 0, now 42");

    const StateSnapshot fewer = MakeSnapshot(1, 19);
    EXPECT_EQ(DescribeFirstDifference(kGroupBossShots, a.groups[kGroupBossShots], fewer.groups[kGroupBossShots]),
              "boss shotCount: recorded 20, now 19");
    EXPECT_EQ(DescribeFirstDifference(kGroupBoss, a.groups[kGroupBoss], a.groups[kGroupBoss]), "");
}
