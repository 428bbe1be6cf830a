// The lab's sub-commands. Each returns the process exit status (lab_exit.h)
// and prints its result on stdout, its errors as one line on stderr.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
    std::string bossPath;
    int frames = -1;  // -1: the recording's length, or kDefaultRunFrames
    std::string inputPath;
    std::string recordPath;
    int checkpointInterval = 60;
    int pngEvery = 0;
    std::string outDirectory;
    bool draw = true;
    bool json = false;
    double hangSeconds = 2.0;
    std::vector<std::string> watch;  // the boss's variables to report ("a,b" allowed)
    std::string watchCsvPath;        // every frame's values of them
    std::string clipPath;            // .mp4, .webm or .gif of frames clipFrom..clipTo
    int clipFrom = 1;                // the first frame of the clip or heatmap (frame 1: the first run)
    int clipTo = -1;                 // the last; -1: the run's last frame. Without `frames`, the run's end
    int clipScale = 1;
    int clipJobs = 0;                // the clip's encoding threads; 0: ClipDefaultJobs()
    std::string heatmapPath;         // one picture of the run (without a clip, of frames clipFrom..clipTo; PNG)
};
// A minute of the bench's frames.
constexpr int kDefaultRunFrames = 3540;
// Without recorded input the player holds still and fires.
constexpr int kDefaultRunPad = 0x10;

struct VerifyOptions {
    std::string recordingPath;
    std::string bossPath;  // empty: the recorded name, beside the recording
    bool json = false;
    bool all = false;      // go on past the first differing checkpoint
    double hangSeconds = 2.0;
};

struct CheckOptions {
    std::string bossPath;
    int frames = 3000;
    bool json = false;
    double hangSeconds = 2.0;
    bool strict = false;  // the portability warning fails the check
};

struct DodgeOptions {
    std::string bossPath;
    int frames = 1770;         // 30 s of the bench's frames
    std::string fromPath;      // start at frame `at` of this recording's input
    int at = 0;
    bool fire = true;
    double budgetSeconds = 30.0;
    std::string outPath;       // empty: <boss name>.dodge.vrec beside the boss
    bool json = false;
    double hangSeconds = 2.0;
    int horizon = -1;          // >= 0: the planner with this look-ahead
    bool minHorizon = false;   // the least look-ahead the planner gets through with
    int reaction = 0;
    std::string roomCsvPath;   // every frame's room as CSV
};

struct DifficultyOptions {
    std::string bossPath;
    std::string phasesName;        // a watched number whose changes start phases
    std::vector<int> phaseFrames;  // or the frames phases start from
    std::string inputPath;         // the fight's input (default: hold still and fire)
    int frames = -1;               // -1: the input's length, or 1770
    int reaction = 0;
    bool fire = true;
    double budgetSeconds = 30.0;
    bool json = false;
    std::string outDirectory;      // empty: <boss name>.difficulty beside the boss
    int jobs = 0;                  // 0: every processor this process may use
    int maxHorizon = -1;           // the bounds a phase must keep; -1 (< 0): none
    double minClearance = -1;
    double minRoom = -1;
    double hangSeconds = 2.0;
};

int RunCommand(const RunOptions& options);
int VerifyCommand(const VerifyOptions& options);
int CheckCommand(const CheckOptions& options);
int DodgeCommand(const DodgeOptions& options);
int DifficultyCommand(const DifficultyOptions& options);
