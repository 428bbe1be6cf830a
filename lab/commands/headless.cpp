#include "lab/commands/headless.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace {
volatile sig_atomic_t g_stopSignal = 0;

void OnStop(int signal) { g_stopSignal = signal; }
}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait on a plug-in host wakes up at once.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_stopSignal; }

const char* StopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

std::int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ProgressLine::ProgressLine(int totalFrames)
    : terminal_(isatty(STDOUT_FILENO) != 0),
      total_(totalFrames),
      startNs_(SteadyNowNs()),
      nextNs_(startNs_ + 1'000'000'000) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Update(int frame) {
    // The clock is read every 256 frames only: a run does tens of thousands
    // of frames a second.
    if (!terminal_ || (frame & 0xFF) != 0) return;
    const std::int64_t now = SteadyNowNs();
    if (now < nextNs_) return;
    nextNs_ = now + 200'000'000;
    shown_ = true;
    std::printf("\rframe %d/%d", frame, total_);
    std::fflush(stdout);
}

void ProgressLine::Finish() {
    if (!shown_) return;
    shown_ = false;
    std::printf("\r\033[K");
    std::fflush(stdout);
}

namespace {

// Sub-buckets an octave: 2^10, so a bucket is at most 1/1,024 of its value wide.
constexpr int kSubBits = 10;
constexpr std::int64_t kSub = std::int64_t{1} << kSubBits;
constexpr int kTopBit = 44;  // values from 2^44 ns on share the last bucket
constexpr std::size_t kBuckets = static_cast<std::size_t>((kTopBit - kSubBits + 1) * kSub);

std::size_t BucketOf(std::int64_t ns) {
    ns = std::clamp<std::int64_t>(ns, 0, (std::int64_t{1} << kTopBit) - 1);
    if (ns < 2 * kSub) return static_cast<std::size_t>(ns);  // one a nanosecond
    const int top = 63 - __builtin_clzll(static_cast<unsigned long long>(ns));
    const int shift = top - kSubBits;
    return static_cast<std::size_t>((shift + 1) * kSub + ((ns >> shift) - kSub));
}

// The middle of the nanoseconds a bucket holds.
double MiddleOf(std::size_t bucket) {
    const auto b = static_cast<std::int64_t>(bucket);
    if (b < 2 * kSub) return static_cast<double>(b);
    const int shift = static_cast<int>(b / kSub) - 1;
    const std::int64_t low = (kSub + b % kSub) << shift;
    return static_cast<double>(low) + static_cast<double>((std::int64_t{1} << shift) - 1) / 2.0;
}

}  // namespace

TimeHistogram::TimeHistogram() : counts_(kBuckets, 0) {}

void TimeHistogram::Add(double microseconds) {
    const auto ns = static_cast<std::int64_t>(std::llround(std::max(microseconds, 0.0) * 1000.0));
    // A count stops at its top rather than wrapping; a run is at most 50M frames.
    std::uint32_t& n = counts_[BucketOf(ns)];
    n += n != UINT32_MAX;
    ++count_;
    maxNs_ = std::max(maxNs_, ns);
}

// The sample a sort would pick for q: the one at q * (count - 1), rounded.
double TimeHistogram::Quantile(double q) const {
    const auto rank = static_cast<long long>(q * static_cast<double>(count_ - 1) + 0.5);
    long long below = 0;
    for (std::size_t b = 0; b < counts_.size(); ++b) {
        below += counts_[b];
        // The last bucket holds everything from its start on: read as the maximum.
        if (below > rank && b + 1 < counts_.size()) return std::min(MiddleOf(b), static_cast<double>(maxNs_)) / 1000.0;
        if (below > rank) break;
    }
    return static_cast<double>(maxNs_) / 1000.0;
}

TimeSummary TimeHistogram::Summary() const {
    if (count_ == 0) return TimeSummary{0, 0, 0};
    return TimeSummary{Quantile(0.5), Quantile(0.99), static_cast<double>(maxNs_) / 1000.0};
}
