// Paths that hold no usable boss or recording, given to each command as an
// author or a script might: folders, named pipes, devices, files cut short,
// files claiming far more than they hold, names with control characters.
// Each ends at once with its exit status and exactly one line on stderr.
// The `timeout` around each run only guards against a hang (the costs are
// in docs/performance.md).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <xxhash.h>

#include "lab/engine/boss_file.h"
#include "lab/engine/recording.h"
#include "tests/lab/lab_fixture.h"

namespace {

struct LabRun {
    int status;
    std::string err;
};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 120 frames, checkpoints at 60 and 120 with their values.
Recording SmallRecording() {
    Recording recording;
    recording.labVersion = "0.1.0";
    recording.bossName = "libQuorvane.so";
    recording.input.assign(120, 0x10);
    for (std::uint32_t frame : {60u, 120u}) {
        StateValues values;
        values.groups[kGroupPlayer] = {320000, 400000, 32000, 32000, 6000, 6000, 1, 0, 0};
        values.groups[kGroupPlayerShots] = {0};
        values.groups[kGroupBoss] = {static_cast<std::int32_t>(frame), 1, 2, 3, 4, 5, 1, 0, 0};
        values.groups[kGroupBossShots] = {0};
        AddRecordingCheckpoint(&recording, frame, values);
    }
    return recording;
}

struct Hostile {
    const char* name;
    std::string path;
    std::string expected;  // the line on stderr contains this
};

class LabHostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
        std::filesystem::create_directory(Path("folder"));
        std::filesystem::create_symlink("/dev/zero", Path("zero-link"));

        // A boss copied while its copy is still being written: 4 KB of it.
        std::ifstream sample(LAB_SAMPLE_BOSS, std::ios::binary);
        std::vector<char> head(4096);
        sample.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(Path("cut.so"), std::ios::binary).write(head.data(), 4096);
        { std::ofstream(Path("huge.so")) << "\x7f" "ELF"; }
        std::filesystem::resize_file(Path("huge.so"), kMaxBossFileBytes + 1);  // sparse

        const Recording recording = SmallRecording();
        const std::vector<std::uint8_t> good = EncodeRecording(recording);
        WriteBytes(Path("good.vrec"), good);
        WriteBytes(Path("cut.vrec"), std::vector<std::uint8_t>(good.begin(), good.end() - 20));
        // 72 bytes claiming 50 million frames; its checksum matches.
        std::vector<std::uint8_t> bomb = {'V', 'L', 'D', 'R', 'K', 'R', 'E', 'C', 1, 0, 0, 0, 5, 0,
                                          '0', '.', '1', '.', '0', 0, 0};
        bomb.resize(bomb.size() + 16, 0);
        for (std::uint32_t v : {50'000'000u, 60u, 1u}) {
            for (int b = 0; b < 4; ++b) bomb.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
        bomb.insert(bomb.end(), {0x10, 0x80, 0xE1, 0xEB, 0x17});  // one run of 50,000,000
        for (std::uint32_t v : {833'334u}) {
            for (int b = 0; b < 4; ++b) bomb.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
        bomb.resize(64, 0);
        const std::uint64_t sum = XXH64(bomb.data(), bomb.size(), 0);
        for (int b = 0; b < 8; ++b) bomb.push_back(static_cast<std::uint8_t>(sum >> (8 * b)));
        WriteBytes(Path("bomb.vrec"), bomb);
        // A value block whose count claims 16 million values.
        Recording damaged = recording;
        for (int b = 0; b < 4; ++b) damaged.valueBlocks[1][b] = static_cast<std::uint8_t>((16u << 20) >> (8 * b));
        WriteBytes(Path("damaged-values.vrec"), EncodeRecording(damaged));
        { std::ofstream(Path("huge.vrec")) << "VLDRKREC"; }
        std::filesystem::resize_file(Path("huge.vrec"), kRecordingMaxFileBytes + 1);  // sparse
        std::filesystem::create_directory(Path("fight\n\x1b[2J.vrec"));
    }

    std::string Path(const std::string& name) const { return folder_ / name; }

    LabRun Lab(const std::string& arguments) {
        const std::string err = Path("err.txt");
        const std::string command = "timeout 60 " + Quoted(LAB_PROGRAM) + " " + arguments + " >/dev/null 2>" +
                                    Quoted(err) + " </dev/null";
        const int raw = std::system(command.c_str());
        return LabRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(err)};
    }

    std::vector<Hostile> Bosses() const {
        return {
            {"folder", Path("folder"), Path("folder") + ": is a directory, not a file"},
            {"named pipe", Path("pipe"), Path("pipe") + ": is a named pipe, not a file"},
            {"device", "/dev/zero", "/dev/zero: is a device, not a file"},
            {"link to a device", Path("zero-link"), Path("zero-link") + ": is a device, not a file"},
            {"library cut at 4 KB", Path("cut.so"),
             Path("cut.so") + ": not a complete library (still being written?)"},
            {"over the size limit", Path("huge.so"), "more than the 256 MiB allowed"},
            {"missing", Path("none.so"), Path("none.so") + ": does not exist"},
            {"control characters in the name", Path("boss\r\a.so"), Path("boss\\r\\x07.so") + ": does not exist"},
        };
    }

    std::vector<Hostile> Recordings() const {
        return {
            {"folder", Path("folder"), Path("folder") + ": is a directory, not a file"},
            {"named pipe", Path("pipe"), Path("pipe") + ": is a named pipe, not a file"},
            {"device", "/dev/zero", "/dev/zero: is a device, not a file"},
            {"link to a device", Path("zero-link"), Path("zero-link") + ": is a device, not a file"},
            {"cut short", Path("cut.vrec"), Path("cut.vrec") + ": truncated in the checkpoint values"},
            {"72 bytes claiming 50 million frames", Path("bomb.vrec"),
             Path("bomb.vrec") + ": truncated in the checkpoints"},
            {"a value block claiming 16 million values", Path("damaged-values.vrec"),
             Path("damaged-values.vrec") + ": checkpoint values 1 are damaged"},
            {"over the size limit", Path("huge.vrec"), "more than the 1 GiB allowed"},
            {"control characters in the name", Path("fight\n\x1b[2J.vrec"),
             Path("fight\\n\\x1B[2J.vrec") + ": is a directory, not a file"},
        };
    }

    void Expect(const std::string& arguments, int status, const Hostile& file) {
        const LabRun run = Lab(arguments);
        EXPECT_EQ(run.status, status) << file.name << ": " << arguments << "\n" << run.err;
        EXPECT_EQ(run.err.find("veldrake-lab: "), 0u) << file.name << ": " << run.err;
        EXPECT_NE(run.err.find(file.expected), std::string::npos) << file.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << file.name << ": " << run.err;
    }

    ScratchFolder folder_;
};

TEST_F(LabHostileFilesTest, AnyPathThatHoldsNoBossIsStatus3AndOneLineForEveryCommand) {
    for (const Hostile& boss : Bosses()) {
        Expect("run " + Quoted(boss.path) + " --frames 10", 3, boss);
        Expect("check " + Quoted(boss.path), 3, boss);
        Expect("verify " + Quoted(Path("good.vrec")) + " " + Quoted(boss.path), 3, boss);
    }
}

TEST_F(LabHostileFilesTest, AnyPathThatHoldsNoRecordingIsStatus2AndOneLineForEveryCommand) {
    for (const Hostile& recording : Recordings()) {
        Expect("verify " + Quoted(recording.path) + " " + Quoted(LAB_SAMPLE_BOSS), 2, recording);
        Expect("run " + Quoted(LAB_SAMPLE_BOSS) + " --no-draw --input " + Quoted(recording.path), 2, recording);
    }
}

}  // namespace
