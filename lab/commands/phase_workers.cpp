#include "lab/commands/phase_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "lab/commands/headless.h"

namespace {

constexpr std::int64_t kStopGraceNs = 500'000'000;

struct Child {
    int task = -1;
    pid_t pid = -1;
    int out = -1;  // the result
    int err = -1;  // its stderr
};

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads what is there; false at the end (or on an error).
bool ReadSome(int fd, std::string* into) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into->append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

bool Start(int task, const std::function<int(int, std::string*)>& work, Child* child) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
        close(err[1]);
        std::string result;
        const int status = work(task, &result);
        WriteAll(out[1], result);
        std::fflush(stderr);
        _exit(status);
    }
    close(out[1]);
    close(err[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    *child = Child{task, pid, out[0], err[0]};
    return true;
}

int Reap(pid_t pid) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return 1;
}

}  // namespace

int AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

std::vector<WorkerResult> RunInWorkers(int tasks, int jobs, const std::function<int(int, std::string*)>& work,
                                       int* stoppedBy) {
    std::vector<WorkerResult> results(static_cast<std::size_t>(std::max(tasks, 0)));
    std::vector<Child> running;
    *stoppedBy = 0;
    std::int64_t stopNs = 0;
    int next = 0;
    for (;;) {
        if (*stoppedBy == 0) *stoppedBy = StopSignal();
        while (*stoppedBy == 0 && next < tasks && static_cast<int>(running.size()) < std::max(jobs, 1)) {
            Child child;
            if (!Start(next, work, &child)) {
                results[static_cast<std::size_t>(next)].status = 2;
                results[static_cast<std::size_t>(next)].errors = "veldrake-lab: cannot start a worker process\n";
                ++next;
                continue;
            }
            running.push_back(child);
            ++next;
        }
        if (running.empty()) break;
        if (*stoppedBy != 0) {
            // Asked to end, a child ends its hosts and goes; one that does not
            // within kStopGraceNs (its plug-in hung in an export) is killed,
            // and its hosts end with it.
            if (stopNs == 0) {
                stopNs = SteadyNowNs();
                for (const Child& c : running) kill(c.pid, SIGTERM);
            } else if (SteadyNowNs() - stopNs > kStopGraceNs) {
                for (const Child& c : running) kill(c.pid, SIGKILL);
            }
        }
        std::vector<pollfd> fds;
        for (const Child& c : running) {
            fds.push_back(pollfd{c.out, POLLIN, 0});
            fds.push_back(pollfd{c.err, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 50);
        for (std::size_t i = 0; i < running.size();) {
            Child& c = running[i];
            WorkerResult& r = results[static_cast<std::size_t>(c.task)];
            if (c.out >= 0 && !ReadSome(c.out, &r.result)) {
                close(c.out);
                c.out = -1;
            }
            if (c.err >= 0 && !ReadSome(c.err, &r.errors)) {
                close(c.err);
                c.err = -1;
            }
            if (c.out < 0 && c.err < 0) {
                r.status = Reap(c.pid);
                running.erase(running.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    return results;
}
