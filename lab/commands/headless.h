// What the sub-commands share: the kit started without a window, a guard
// that turns a crash inside the plug-in into one line and an exit status, a
// progress line for long runs on a terminal, and statistics of export times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the kit in headless mode. False with one line in *error.
bool StartHeadlessKit(std::string* error);
void EndHeadlessKit();

// While installed, a fatal signal (segmentation fault, bus error, illegal
// instruction, arithmetic fault, abort) prints "veldrake-lab: the plug-in
// crashed in DLL_Update at frame 1234 (segmentation fault)" and ends the
// process with kLabExitCrashed. The frame is what LabCrashFrame was last told.
void InstallCrashGuard();
void LabCrashFrame(int frame);

// A "frame 1200/3600" line rewritten in place on stdout, shown only when
// stdout is a terminal and only once the run has taken a second.
class ProgressLine {
public:
    explicit ProgressLine(int totalFrames);
    ~ProgressLine();
    void Update(int frame);
    void Finish();

private:
    bool terminal_;
    bool shown_ = false;
    int total_;
    std::int64_t startNs_;
    std::int64_t nextNs_;
};

struct TimeSummary {
    double medianUs;
    double p99Us;
    double maxUs;
};
// Sorts `samples` in place.
TimeSummary SummariseTimes(std::vector<double>* samples);

std::int64_t SteadyNowNs();
