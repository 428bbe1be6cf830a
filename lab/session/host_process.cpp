#include "lab/session/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "lab/host/plugin_host.h"  // a direct start becomes the host without an exec
#include "lab/session/sealed_boss.h"
#include "lab/wire/host_command_line.h"

extern char** environ;

namespace {

std::string& HostProgram() {
    static std::string program;
    return program;
}

// Descriptors the host finds at fixed numbers, whatever numbers they had here.
constexpr int kHostChannelFd = 3;
constexpr int kHostBossFd = 4;
constexpr int kHostSceneFd = 5;
constexpr int kHostControlFd = 6;

void InitControlBlock(HostControl* control) {
    std::memset(static_cast<void*>(control), 0, sizeof *control);
    control->magic = kHostControlMagic;
    control->exportIndex.store(-1);
}

// The lab's environment for the host. In a sanitizer build the host's
// leaks are not looked for: a plug-in that calls exit() leaves its
// allocations behind by design, and that is what the host reports.
std::vector<std::string> HostEnvironment() {
    std::vector<std::string> environment;
    bool asanSeen = false;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
#if VELDRAKE_SANITIZED
        if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
            text += ":detect_leaks=0";
            asanSeen = true;
        }
#endif
        environment.push_back(text);
    }
#if VELDRAKE_SANITIZED
    if (!asanSeen) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    (void)asanSeen;
    return environment;
}

// Starts the lab's program in its host role on the four descriptors.
// Returns 0 or the error number.
int SpawnHost(const int high[4], const PluginHostArguments& arguments, pid_t* pid) {
    const std::vector<std::string> line = PluginHostCommandLine(LabHostProgram(), arguments);
    std::vector<char*> argv;
    for (const std::string& word : line) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[4] = {kHostChannelFd, kHostBossFd, kHostSceneFd, kHostControlFd};
    for (int i = 0; i < 4; ++i) posix_spawn_file_actions_adddup2(&actions, high[i], targets[i]);
    // What a plug-in prints goes to the lab's stderr: stdout carries the
    // lab's own results (JSON among them).
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const std::vector<std::string> environment = HostEnvironment();
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const int spawned = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// The child of a direct start becomes the host as the started program would,
// without the exec: the four descriptors at their numbers, stdout to stderr,
// nothing else of the lab's open, caught signals back to their defaults.
[[noreturn]] void BecomeStartedHost(const int high[4], const PluginHostArguments& arguments) {
    const int targets[4] = {kHostChannelFd, kHostBossFd, kHostSceneFd, kHostControlFd};
    for (int i = 0; i < 4; ++i) {
        if (dup2(high[i], targets[i]) < 0) _exit(71);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
    close_range(kHostControlFd + 1, ~0U, 0);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action{};
        if (sigaction(signal, nullptr, &action) != 0) continue;
        const bool caught = (action.sa_flags & SA_SIGINFO) != 0 ||
                            (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
        if (caught) ::signal(signal, SIG_DFL);
    }
    _exit(RunPluginHost(arguments));
}

// A host hung in an export gets this long to answer the stack request
// before it is ended without one.
constexpr std::int64_t kStackAnswerNs = 500'000'000;

// The host is gone or going: reap it and say how it ended.
void Reap(HostProcess* host, bool describe) {
    if (host->ended) return;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(host->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    host->ended = true;
    if (describe && host->failure.kind == HostFailureKind::kNone) {
        if (ControlOf(host->control)->quitting.load() != 0 && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0) {
            return;
        }
        host->failure = DescribeEndedHost(got == host->pid ? status : 0, *ControlOf(host->control));
    }
}

// The fault handler has written up the host and waits: read its stack, then
// end it.
void TakeCaughtFailure(HostProcess* host, const HostOversight& oversight) {
    host->failure = DescribeCaughtFailure(host->pid, *ControlOf(host->control), oversight.boss,
                                          oversight.hangSeconds);
    if (oversight.caught != nullptr) oversight.caught(oversight.caughtContext, host->pid, oversight.bases);
    kill(host->pid, SIGKILL);
    Reap(host, false);
}

}  // namespace

void SetLabHostProgram(const std::string& path) { HostProgram() = path; }

const std::string& LabHostProgram() {
    std::string& program = HostProgram();
    if (program.empty()) {
        char path[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) program.assign(path, static_cast<std::size_t>(n));
    }
    return program;
}

HostProcess* StartHost(const HostStart& start, std::string* error) {
    // Forks that hosts make of themselves lose their parent on the way (so
    // the lab can wait for them): the lab takes them in.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        *error = std::string("cannot start the plug-in host: ") + std::strerror(errno);
        return nullptr;
    }
    SharedMapping control{-1, nullptr, 0};
    if (!CreateSharedMapping("veldrake-host-control", sizeof(HostControl), &control)) {
        *error = std::string("cannot start the plug-in host: ") + std::strerror(errno);
        close(sockets[0]);
        close(sockets[1]);
        return nullptr;
    }
    InitControlBlock(ControlOf(control));

    // Out of the way of the fixed numbers first, so no dup2 overwrites a
    // descriptor another one still has to be taken from.
    const int sources[4] = {sockets[1], start.boss->fd, start.sceneFd, control.fd};
    int high[4];
    for (int i = 0; i < 4; ++i) high[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 100);
    PluginHostArguments arguments;
    arguments.channel = kHostChannelFd;
    arguments.boss = kHostBossFd;
    arguments.scene = kHostSceneFd;
    arguments.control = kHostControlFd;
    arguments.labPid = getpid();
    arguments.wallClock = start.wallClock;
    arguments.bossPath = start.boss->path;
    pid_t pid = -1;
    int spawned = 0;
    // A headless command's lab has no window and one thread: the host is
    // then a fork of it, which spares the exec and the loading of the lab's
    // libraries a second time (7 of a ten-minute verify's 100 ms). A sanitizer
    // build always starts the program, whose environment turns leak checks off.
#if !VELDRAKE_SANITIZED
    if (start.direct && ThreadCount() == 1) {
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) BecomeStartedHost(high, arguments);
        if (pid < 0) spawned = errno;
    } else
#endif
    {
        spawned = SpawnHost(high, arguments, &pid);
    }
    for (int fd : high) {
        if (fd >= 0) close(fd);
    }
    close(sockets[1]);
    if (spawned != 0) {
        *error = "cannot start the plug-in host " + LabHostProgram() + ": " + std::strerror(spawned);
        close(sockets[0]);
        ReleaseSharedMapping(&control);
        return nullptr;
    }
    fcntl(sockets[0], F_SETFL, O_NONBLOCK);
    auto* host = new HostProcess{};
    host->pid = pid;
    host->channel = sockets[0];
    host->control = control;
    ControlOf(control)->pid = pid;
    return host;
}

HostProcess* AdoptHost(const HostForked& forked, int channel, int controlFd) {
    auto* host = new HostProcess{};
    host->pid = forked.pid;
    host->channel = channel;
    host->frame = forked.frame;
    if (channel >= 0) fcntl(channel, F_SETFL, O_NONBLOCK);
    if (controlFd < 0 || !OpenSharedMapping(controlFd, sizeof(HostControl), &host->control)) {
        if (controlFd >= 0) close(controlFd);
        // Without its control block the fork cannot be overseen: let it go.
        EndHost(host);
        return nullptr;
    }
    return host;
}

void EndHost(HostProcess* host) {
    if (host == nullptr) return;
    if (!host->ended && host->pid > 0) {
        kill(host->pid, SIGKILL);
        Reap(host, false);
    }
    if (host->channel >= 0) close(host->channel);
    ClearHostInbox(&host->inbox);
    ReleaseSharedMapping(&host->control);
    delete host;
}

bool SendToHost(HostProcess* host, HostMessage type, const HostPayloadPart* parts, int partCount) {
    if (host->ended) return false;
    return SendHostMessage(host->channel, type, parts, partCount);
}

void CancelHostRun(HostProcess* host) {
    if (!host->ended) ControlOf(host->control)->cancel.store(1);
}

HostEvent NextHostEvent(HostProcess* host, const HostOversight& oversight, int waitMs,
                        HostMessageHeader* header, const char** payload) {
    if (host->ended) return HostEvent::kEnded;
    const std::int64_t start = MonotonicNowNs();
    const std::int64_t hangNs = static_cast<std::int64_t>(oversight.hangSeconds * 1e9);
    HostControl* control = ControlOf(host->control);
    for (;;) {
        // Whatever the host sent before it ended comes first: a run's snapshots
        // and checkpoints are the lab's to keep.
        const bool caught = control->death.load() != static_cast<int>(HostDeath::kNone);
        if (caught) ReadHostInbox(host->channel, &host->inbox);
        if (TakeHostMessage(&host->inbox, header, payload)) {
            if (header->type != HostMessage::kCrashed) return HostEvent::kMessage;
            continue;  // only a wake-up: the control block tells the rest
        }
        if (caught) {
            TakeCaughtFailure(host, oversight);
            return HostEvent::kEnded;
        }
        if (host->inbox.closed) {
            Reap(host, true);
            return HostEvent::kEnded;
        }
        // The hang check: an export past the limit is a hang. The host is asked
        // for its stack; one that does not answer is ended without it.
        const std::int64_t now = MonotonicNowNs();
        const std::int64_t busySince = control->busySinceNs.load();
        if (host->hangAskedNs == 0 && busySince != 0 && now - busySince > hangNs) {
            host->hangAskedNs = now;
            kill(host->pid, HostHangSignal());
        } else if (host->hangAskedNs != 0 && now - host->hangAskedNs > kStackAnswerNs) {
            kill(host->pid, SIGKILL);
            Reap(host, false);
            host->failure.kind = HostFailureKind::kHung;
            host->failure.frame = control->frame.load() + 1;
            host->failure.lastGoodFrame = control->frame.load();
            host->failure.line = "the plug-in did not return within the limit and did not answer; ended";
            return HostEvent::kEnded;
        }
        const std::int64_t elapsedMs = (now - start) / 1'000'000;
        if (waitMs >= 0 && elapsedMs >= waitMs) return HostEvent::kNothing;
        // Wake at least every 50 ms for the hang check.
        int slice = 50;
        if (waitMs >= 0) slice = static_cast<int>(std::min<std::int64_t>(slice, waitMs - elapsedMs));
        pollfd p{host->channel, POLLIN, 0};
        const int ready = poll(&p, 1, slice);
        if (ready > 0) ReadHostInbox(host->channel, &host->inbox);
        if (ready < 0 && errno != EINTR) host->inbox.closed = true;
    }
}
