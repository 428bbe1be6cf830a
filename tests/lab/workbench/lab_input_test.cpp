// The session's input is never lost: whatever drops recorded frames (live
// input taking over, the dodge's paths) autosaves them first and says so;
// a restart or an opened recording can be undone; a save never lands on an
// autosave's name; the Files tab says truly what is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lab/engine/recording.h"
#include "lab/workbench/autosave.h"
#include "lab_controller_fixture.h"

namespace {

std::vector<std::uint8_t> InputOf(const std::string& path) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ReadRecording(path, &recording, &error)) << error;
    return recording.input;
}

std::uint8_t Left(int) { return 0x02; }

// Every way recorded frames are dropped keeps them in an autosave first,
// and the notice says how many went and where they are.
TEST_F(LabControllerTest, DroppedFramesAreAutosavedFirstAndTold) {
    struct Case {
        const char* name;
        // Drops the frames after 40 of the 120 played.
        void (*drop)(LabController* lab);
        const char* says;
    };
    const Case cases[] = {
        {"a game key after going back",
         [](LabController* lab) {
             SetPaused(&lab->time, true);
             RequestSingleStep(&lab->time);
             RunLabPass(lab, 0x01);
         },
         "live input took over at frame 40: 80 recorded frames dropped; the input before was autosaved to "},
        {"another input from here",
         [](LabController* lab) {
             std::vector<std::uint8_t> input(HostSessionInput(lab->session).begin(),
                                             HostSessionInput(lab->session).begin() + 40);
             input.resize(90, 0x04);
             ReplaceLabInput(lab, input, 40, false, "the dodge's best path");
         },
         "the dodge's best path: 80 recorded frames from frame 40 on were replaced; the input before was autosaved to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string boss = InstallBuild("slow");
        Open(boss);
        PlayLive(120);
        const std::vector<std::uint8_t> played = HostSessionInput(lab_->session);
        ASSERT_TRUE(SeekLab(lab_, 40));
        c.drop(lab_);
        EXPECT_NE(lab_->notice.text.find(c.says), std::string::npos) << lab_->notice.text;
        const std::vector<std::string> autosaves = ListAutosaves(dir_.string(), boss);
        ASSERT_EQ(autosaves.size(), 1u);
        EXPECT_EQ(InputOf(autosaves[0]), played) << "the whole input as it was before";
        EXPECT_TRUE(lab_->unsaved);
        EXPECT_NE(LabSaveState(lab_).find("unsaved: "), std::string::npos) << LabSaveState(lab_);

        // The session's own autosave later is another file: the kept one stays.
        std::string written;
        std::string error;
        ASSERT_TRUE(AutosaveLab(lab_, &written, &error)) << error;
        EXPECT_NE(written, autosaves[0]);
        EXPECT_TRUE(fs::exists(autosaves[0]));
        lab_->unsaved = false;
        std::string ignored;
        CloseLab(lab_, &ignored, &error);
        for (const std::string& path : ListAutosaves(dir_.string(), boss)) fs::remove(path);
    }
}

// Frames that are in a recording already are not autosaved again: the
// notice names the recording that still holds them.
TEST_F(LabControllerTest, DroppedFramesOfAnOpenedRecordingAreStillInIt) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(60);
    const std::string path = (dir_ / "fight.vrec").string();
    ASSERT_TRUE(SaveLabRecording(lab_, path)) << lab_->notice.text;
    EXPECT_EQ(LabSaveState(lab_), "60 frames, saved in " + path);
    ASSERT_TRUE(SeekLab(lab_, 20));
    PlayLive(1, Left);
    EXPECT_NE(lab_->notice.text.find("40 recorded frames dropped; they are still in " + path), std::string::npos)
        << lab_->notice.text;
    EXPECT_TRUE(ListAutosaves(dir_.string(), boss).empty());
    EXPECT_TRUE(lab_->unsaved);
}

// A restart and an open are one key from being undone: the session they
// replaced comes back at its frame, and undoing again returns.
TEST_F(LabControllerTest, ARestartOrAnOpenIsUndone) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    // A recording to open later.
    PlayLive(30, Left);
    const std::string other = (dir_ / "other.vrec").string();
    ASSERT_TRUE(SaveLabRecording(lab_, other)) << lab_->notice.text;
    ASSERT_TRUE(RestartLab(lab_));
    PlayLive(90);
    ASSERT_TRUE(SeekLab(lab_, 70));
    const StateHashes at70 = RecordsNow(lab_);
    const std::vector<std::uint8_t> played = HostSessionInput(lab_->session);

    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_NE(lab_->notice.text.find("Ctrl+Z brings it back at frame 70"), std::string::npos) << lab_->notice.text;
    EXPECT_EQ(LabRecordedFrames(lab_), 0);
    ASSERT_TRUE(UndoLabSession(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabFrame(lab_), 70);
    EXPECT_EQ(HostSessionInput(lab_->session), played);
    EXPECT_TRUE(RecordsNow(lab_) == at70);
    EXPECT_TRUE(lab_->unsaved) << "its input is in no recording still";

    // Undoing again goes back to the fresh session the undo left.
    ASSERT_TRUE(UndoLabSession(lab_)) << lab_->notice.text;
    EXPECT_EQ(LabRecordedFrames(lab_), 0);
    ASSERT_TRUE(UndoLabSession(lab_));
    EXPECT_EQ(LabFrame(lab_), 70);

    // An opened recording alike.
    ASSERT_TRUE(OpenLabRecording(lab_, other)) << lab_->notice.text;
    EXPECT_EQ(LabRecordedFrames(lab_), 30);
    ASSERT_TRUE(UndoLabSession(lab_)) << lab_->notice.text;
    EXPECT_EQ(HostSessionInput(lab_->session), played);
    EXPECT_EQ(LabFrame(lab_), 70);
}

TEST_F(LabControllerTest, NothingToUndoSaysSo) {
    Open(InstallBuild("slow"));
    EXPECT_FALSE(UndoLabSession(lab_));
    EXPECT_NE(lab_->notice.text.find("no earlier session"), std::string::npos);
    // A restart of an empty session leaves nothing to go back to either.
    ASSERT_TRUE(RestartLab(lab_));
    EXPECT_FALSE(UndoLabSession(lab_));
}

// After an autosave is opened, saving asks for a name of its own instead of
// writing over the autosave, which the keep-ten rule may delete.
TEST_F(LabControllerTest, ASaveNeverLandsOnAnAutosave) {
    const std::string boss = InstallBuild("slow");
    Open(boss);
    PlayLive(50);
    std::string autosaved;
    std::string error;
    ASSERT_TRUE(AutosaveLab(lab_, &autosaved, &error)) << error;
    ASSERT_TRUE(OpenLabRecording(lab_, autosaved)) << lab_->notice.text;
    EXPECT_NE(LabSaveState(lab_).find("an autosave: save it under a name of its own"), std::string::npos)
        << LabSaveState(lab_);

    EXPECT_FALSE(SaveLabRecording(lab_, autosaved));
    EXPECT_TRUE(lab_->saveNeedsName);
    EXPECT_NE(lab_->notice.text.find("is an autosave"), std::string::npos) << lab_->notice.text;
    EXPECT_EQ(InputOf(autosaved).size(), 50u) << "the autosave is untouched";

    const std::string free = LabFreeRecordingPath(lab_);
    EXPECT_EQ(free, (dir_ / "DriftBoss.vrec").string());
    ASSERT_TRUE(SaveLabRecording(lab_, free)) << lab_->notice.text;
    EXPECT_FALSE(lab_->saveNeedsName);
    EXPECT_EQ(LabFreeRecordingPath(lab_), (dir_ / "DriftBoss-2.vrec").string()) << "taken names are passed over";
}

}  // namespace
