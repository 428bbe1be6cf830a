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

// Times of a run, one a frame, in the same memory however long the run
// (about 140 KB): counts in buckets of whole nanoseconds, one a nanosecond
// below 2,048 ns and 1/1,024 of the value wide above, up to 2^44 ns (almost
// five hours; longer times read as the maximum). The median and the 99th
// percentile read from it are the middle of the bucket holding the sample
// a sort would pick, so within 0.05 % of it; the maximum is kept exactly.
class TimeHistogram {
public:
    TimeHistogram();
    void Add(double microseconds);
    long long Count() const { return count_; }
    TimeSummary Summary() const;

private:
    double Quantile(double q) const;

    std::vector<std::uint32_t> counts_;
    long long count_ = 0;
    std::int64_t maxNs_ = 0;
};

std::int64_t SteadyNowNs();
