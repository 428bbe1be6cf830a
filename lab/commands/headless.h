// What the sub-commands share: the stop signals, a progress line for long
// runs on a terminal, and statistics of export times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// SIGINT, SIGTERM and SIGHUP ask the command to stop: it ends its plug-in
// hosts and exits with 128 + the signal. The handlers only note the signal.
void InstallStopSignals();
int StopSignal();  // the signal received, 0 none
const char* StopSignalName(int signal);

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
