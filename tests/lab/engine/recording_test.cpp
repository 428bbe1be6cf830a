#include "lab/engine/recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <xxhash.h>

#include "tests/lab/lab_fixture.h"

namespace {

StateValues MakeValues(int seed, int bossShots) {
    StateValues s;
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
        AddRecordingCheckpoint(&r, frame, MakeValues(seed, 3 + seed));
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
        StateValues values;
        ASSERT_TRUE(RecordingValuesAt(read, i, &values, &error)) << error;
        const StateValues expected = MakeValues(static_cast<int>(i) + 1, 4 + static_cast<int>(i));
        for (int g = 0; g < kStateGroupCount; ++g) EXPECT_EQ(values.groups[g], expected.groups[g]) << g;
        EXPECT_TRUE(HashStateValues(values) == read.checkpoints[i].hashes);
    }
}

// A session saved past a frame no host could run: its checkpoints cover the
// first frames only, and the rest of the input is kept all the same.
TEST(RecordingTest, PartlyCheckedRecordingKeepsAllItsInput) {
    Recording partly = MakeRecording();
    partly.checkedFrames = 60;
    partly.checkpoints.resize(1);
    partly.valueBlocks.clear();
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

// Version 2 with every frame checked holds what version 1 holds: it reads as
// a whole recording and is written back as version 1, the same fight.
TEST(RecordingTest, VersionTwoCheckingEveryFrameIsAWholeRecording) {
    const Recording whole = MakeRecording();
    std::vector<std::uint8_t> bytes = EncodeRecording(whole);
    bytes.resize(bytes.size() - 8);
    bytes[8] = 2;
    const std::size_t checkedAt = InputStreamOffset(whole);
    const std::uint32_t frames = static_cast<std::uint32_t>(whole.input.size());
    const std::uint8_t checked[4] = {static_cast<std::uint8_t>(frames), static_cast<std::uint8_t>(frames >> 8), 0, 0};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(checkedAt), checked, checked + 4);
    const std::uint64_t sum = XXH64(bytes.data(), bytes.size(), 0);
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<std::uint8_t>(sum >> (8 * b)));

    Recording read;
    std::string error;
    ASSERT_TRUE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << error;
    EXPECT_EQ(read.formatVersion, 2u);
    EXPECT_EQ(RecordingCheckedFrames(read), frames);
    const std::vector<std::uint8_t> again = EncodeRecording(read);
    Recording reread;
    ASSERT_TRUE(DecodeRecording(again.data(), again.size(), &reread, &error)) << error;
    EXPECT_EQ(reread.formatVersion, 1u);
    EXPECT_EQ(again, EncodeRecording(whole));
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
    EXPECT_NE(error.find("missing.vrec: does not exist"), std::string::npos) << error;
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
             fewer.valueBlocks.clear();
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
            RecordingValueWalk walk;
            StateValues values;
            while (WalkRecordingValues(read, &walk, &values, &error)) {
            }
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

namespace {

// A recording written field by field, for claims no writer would make.
class RecordingBytes {
public:
    RecordingBytes& U8(std::uint8_t v) { return Little(v, 1); }
    RecordingBytes& U16(std::uint16_t v) { return Little(v, 2); }
    RecordingBytes& U32(std::uint32_t v) { return Little(v, 4); }
    RecordingBytes& U64(std::uint64_t v) { return Little(v, 8); }
    RecordingBytes& Raw(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    RecordingBytes& Header(std::uint32_t frames, std::uint32_t interval) {
        Raw("VLDRKREC").U32(1).U16(5).Raw("0.1.0").U16(0).U64(0).U64(0);
        return U32(frames).U32(interval);
    }
    // The checksum over everything before it, right or wrong.
    std::vector<std::uint8_t> Sealed(bool right) {
        std::vector<std::uint8_t> out = bytes_;
        const std::uint64_t sum = right ? XXH64(out.data(), out.size(), 0) : 0x5EA1ED;
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
        return out;
    }

private:
    RecordingBytes& Little(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// The bytes of `recording` with the value count of block `index` replaced.
std::vector<std::uint8_t> WithValueCount(Recording recording, std::size_t index, std::uint32_t count) {
    for (int b = 0; b < 4; ++b) recording.valueBlocks[index][b] = static_cast<std::uint8_t>(count >> (8 * b));
    return EncodeRecording(recording);
}

}  // namespace

// Files that claim far more than they hold: each is refused from its own
// bytes, whether its checksum matches or not, before anything the claims ask
// for is allocated or inflated (docs/performance.md has the cost).
TEST(RecordingTest, ClaimsBeyondTheFileAreRefusedFromItsSize) {
    const auto bomb = [](bool sealed) {
        // 72 bytes: 50 million frames of one pad value, and a checkpoint
        // count for them that the file has no room for.
        RecordingBytes b;
        b.Header(50'000'000, 60).U32(1).U8(0x10).U8(0x80 | (50'000'000 & 0x7F));
        b.U8(0x80 | ((50'000'000 >> 7) & 0x7F)).U8(0x80 | ((50'000'000 >> 14) & 0x7F)).U8(50'000'000 >> 21);
        b.U32(833'334).Raw("junk..");
        return b.Sealed(sealed);
    };
    const Recording good = MakeRecording();
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"72-byte bomb", bomb(false), "truncated in the checkpoints"},
        {"72-byte bomb, checksum made to match", bomb(true), "truncated in the checkpoints"},
        {"a million input runs in a few bytes",
         RecordingBytes().Header(2'000'000, 60).U32(1'000'000).U8(0).U8(1).Sealed(true),
         "truncated in the input stream"},
        {"more runs than frames", RecordingBytes().Header(3, 60).U32(4).Sealed(true), "more input runs than frames"},
        {"frames beyond the limit", RecordingBytes().Header(kRecordingMaxFrames + 1, 60).Sealed(true),
         "frame count beyond the limit"},
        {"a value block claiming 16 million values", WithValueCount(good, 1, kRecordingMaxCheckpointValues),
         "checkpoint values 1 are damaged (16777216 values cannot come from "},
        {"a value block claiming more than the limit", WithValueCount(good, 2, 0x7FFFFFFF),
         "checkpoint values 2 are damaged (a count of 2147483647 values)"},
        {"a value block claiming fewer values than any row has", WithValueCount(good, 0, 2),
         "checkpoint values 0 are damaged (a count of 2 values)"},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.bytes.size(), 8u);
        Recording read;
        std::string error;
        EXPECT_FALSE(DecodeRecording(c.bytes.data(), c.bytes.size(), &read, &error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(read.input.empty() && read.checkpoints.empty()) << c.name;
    }
    EXPECT_EQ(bomb(true).size(), 72u);
}

// Walking the values inflates each block after the one before; a block
// whose stream is damaged (behind a checksum that matches) stops the walk
// there, and what came before it still reads.
TEST(RecordingTest, ValuesAreWalkedInOrderAndADamagedBlockStopsTheWalkAtIt) {
    Recording recording = MakeRecording();
    std::vector<std::uint8_t> bytes = EncodeRecording(recording);
    Recording read;
    std::string error;
    ASSERT_TRUE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << error;
    RecordingValueWalk walk;
    StateValues values;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WalkRecordingValues(read, &walk, &values, &error)) << i << ": " << error;
        EXPECT_TRUE(HashStateValues(values) == read.checkpoints[static_cast<std::size_t>(i)].hashes) << i;
    }
    EXPECT_FALSE(WalkRecordingValues(read, &walk, &values, &error));
    EXPECT_EQ(error, "the recording keeps no values for this checkpoint");

    std::vector<std::uint8_t>& block = recording.valueBlocks[1];
    for (std::size_t at = 6; at < block.size(); ++at) block[at] ^= 0x5A;
    bytes = EncodeRecording(recording);
    ASSERT_TRUE(DecodeRecording(bytes.data(), bytes.size(), &read, &error)) << error;
    walk = RecordingValueWalk{};
    ASSERT_TRUE(WalkRecordingValues(read, &walk, &values, &error)) << error;
    EXPECT_FALSE(WalkRecordingValues(read, &walk, &values, &error));
    EXPECT_EQ(error, "checkpoint values 1 are damaged");
    EXPECT_EQ(walk.next, 1u);
    EXPECT_TRUE(RecordingValuesAt(read, 0, &values, &error)) << error;
    EXPECT_FALSE(RecordingValuesAt(read, 2, &values, &error));
    EXPECT_EQ(error, "checkpoint values 1 are damaged");
}

// Over kRecordingCheckedInMemoryBytes the checksum is checked as the file
// is read in pieces: a whole file still reads, a damaged one is refused.
TEST(RecordingTest, LargeFilesAreCheckedInPiecesAndFilesOverTheLimitNotReadAtAll) {
    ScratchFolder folder;
    Recording large;
    large.bossName = "libBoss.so";
    large.input.assign(10, 0x10);
    large.checkpoints.push_back(RecordingCheckpoint{10, {}});
    // One value block of noise, larger than what is checked in memory (its
    // stream is inflated only when its values are asked for).
    std::vector<std::uint8_t> block = {24, 0, 0, 0};
    std::mt19937 random(7);
    while (block.size() < kRecordingCheckedInMemoryBytes + 4096) block.push_back(static_cast<std::uint8_t>(random()));
    large.valueBlocks.push_back(block);
    const std::string path = folder / "large.vrec";
    std::string error;
    ASSERT_TRUE(WriteRecording(path, large, &error)) << error;
    Recording read;
    ASSERT_TRUE(ReadRecording(path, &read, &error)) << error;
    EXPECT_EQ(read.valueBlocks, large.valueBlocks);

    const std::uint64_t size = std::filesystem::file_size(path);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(size / 2));
        file.put('\x00').put('\x01');
    }
    EXPECT_FALSE(ReadRecording(path, &read, &error));
    EXPECT_EQ(error, path + ": damaged: the checksum does not match the content");
    EXPECT_TRUE(read.input.empty());

    std::filesystem::resize_file(path, size - 100);  // still checked in pieces
    EXPECT_FALSE(ReadRecording(path, &read, &error));
    EXPECT_EQ(error, path + ": damaged: the checksum does not match the content");

    std::filesystem::resize_file(path, kRecordingMaxFileBytes + 1);  // sparse: nothing written
    EXPECT_FALSE(ReadRecording(path, &read, &error));
    EXPECT_EQ(error, path + ": is 1,073,741,825 bytes, more than the 1 GiB allowed");
}

TEST(StateValuesTest, NamesTheFirstDifferingRecordAndField) {
    const StateValues a = MakeValues(1, 20);
    StateValues b = a;
    b.groups[kGroupBossShots][1 + 17 * kShotFields + 0] += 1000;  // boss shot 17 x
    b.groups[kGroupBossShots][1 + 18 * kShotFields + 1] += 5;     // a later one too
    const std::int32_t x = a.groups[kGroupBossShots][1 + 17 * kShotFields];
    EXPECT_EQ(DescribeFirstDifference(kGroupBossShots, a.groups[kGroupBossShots], b.groups[kGroupBossShots]),
              "boss shot 17 x: recorded " + std::to_string(x) + ", now " + std::to_string(x + 1000));

    b.groups[kGroupPlayer][7] = 42;  // param
    EXPECT_EQ(DescribeFirstDifference(kGroupPlayer, a.groups[kGroupPlayer], b.groups[kGroupPlayer]),
              "player param: recorded 0, now 42");

    const StateValues fewer = MakeValues(1, 19);
    EXPECT_EQ(DescribeFirstDifference(kGroupBossShots, a.groups[kGroupBossShots], fewer.groups[kGroupBossShots]),
              "boss shotCount: recorded 20, now 19");
    EXPECT_EQ(DescribeFirstDifference(kGroupBoss, a.groups[kGroupBoss], a.groups[kGroupBoss]), "");
}
