#include "lab/commands/headless.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

TimeSummary SummariseTimes(std::vector<double>* samples) {
    if (samples->empty()) return TimeSummary{0, 0, 0};
    std::sort(samples->begin(), samples->end());
    const std::size_t n = samples->size();
    auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(n - 1) + 0.5);
        return (*samples)[std::min(index, n - 1)];
    };
    return TimeSummary{at(0.5), at(0.99), samples->back()};
}
