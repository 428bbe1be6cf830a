#include "lab/commands/headless.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/kit.h"
#include "lab/commands/lab_exit.h"
#include "lab/engine/boss_dispatch.h"

bool StartHeadlessKit(std::string* error) {
    KitUseHeadless(1);
    if (KitStart() != 0) {
        *error = std::string("cannot start the kit headless: ") + KitStartError();
        return false;
    }
    KitSelectBackBuffer();
    return true;
}

void EndHeadlessKit() { KitEnd(); }

namespace {
volatile sig_atomic_t g_crashFrame = -1;

// Only async-signal-safe calls: the message is put together by hand.
void Append(char* buffer, std::size_t size, std::size_t* at, const char* text) {
    while (*text && *at + 1 < size) buffer[(*at)++] = *text++;
}

void AppendNumber(char* buffer, std::size_t size, std::size_t* at, long value) {
    char digits[24];
    int n = 0;
    if (value < 0) value = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    while (n > 0 && *at + 1 < size) buffer[(*at)++] = digits[--n];
}

void OnCrash(int signal) {
    char line[256];
    std::size_t at = 0;
    const char* where = BossDispatchRunningExport();
    Append(line, sizeof line, &at, where ? "veldrake-lab: the plug-in crashed in "
                                         : "veldrake-lab: crashed outside the plug-in's exports");
    if (where) Append(line, sizeof line, &at, where);
    if (g_crashFrame >= 0) {
        Append(line, sizeof line, &at, " at frame ");
        AppendNumber(line, sizeof line, &at, g_crashFrame);
    }
    Append(line, sizeof line, &at, " (");
    const char* name = signal == SIGSEGV ? "segmentation fault"
                       : signal == SIGBUS ? "bus error"
                       : signal == SIGFPE ? "arithmetic fault"
                       : signal == SIGILL ? "illegal instruction"
                                          : "aborted";
    Append(line, sizeof line, &at, name);
    Append(line, sizeof line, &at, ")\n");
    const ssize_t ignored = write(STDERR_FILENO, line, at);
    (void)ignored;
    _exit(kLabExitCrashed);
}
}  // namespace

void InstallCrashGuard() {
    // Its own stack, so a plug-in that overflows the stack is reported too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = OnCrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void LabCrashFrame(int frame) { g_crashFrame = frame; }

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
