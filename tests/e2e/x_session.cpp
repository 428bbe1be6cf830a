#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
pid_t g_xvfb = -1;
pid_t g_windowManager = -1;

pid_t StartDetached(const std::vector<std::string>& argv, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) close(fd);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}
}  // namespace

void SleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void StartXSession() {
    // A display number of our own, well away from the low ones that every
    // other Xvfb on a shared machine picks first (-displayfd races with
    // them): a number whose server died at once was taken, so try the next.
    const int first = 100 + static_cast<int>(getpid() % 700);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string display = ":" + std::to_string(first + attempt * 7);
        g_xvfb = StartDetached({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        // Answering a client is what counts as started; a busy machine may
        // take seconds.
        bool answered = false;
        for (int i = 0; i < 200 && !answered; ++i) {
            if (waitpid(g_xvfb, nullptr, WNOHANG) == g_xvfb) break;  // the number was taken
            answered = std::system(("xdpyinfo -display " + display + " >/dev/null 2>&1").c_str()) == 0;
            if (!answered) SleepSeconds(0.05);
        }
        if (!answered || waitpid(g_xvfb, nullptr, WNOHANG) != 0) {
            kill(g_xvfb, SIGTERM);
            waitpid(g_xvfb, nullptr, 0);
            g_xvfb = -1;
            continue;
        }
        setenv("DISPLAY", display.c_str(), 1);
        // Full screen needs a window manager to take effect.
        g_windowManager = StartDetached({"openbox", "--sm-disable"});
        SleepSeconds(1.0);
        return;
    }
    throw std::runtime_error("Xvfb did not start on any display tried");
}

void StopXSession() {
    if (g_windowManager > 0) kill(g_windowManager, SIGTERM);
    if (g_xvfb > 0) kill(g_xvfb, SIGTERM);
    if (g_windowManager > 0) waitpid(g_windowManager, nullptr, 0);
    if (g_xvfb > 0) waitpid(g_xvfb, nullptr, 0);
}

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

Process Spawn(const std::vector<std::string>& argv, const std::string& directory,
              const std::string& display) {
    Process process;
    process.stderrPath = directory + "/stderr.txt";
    process.pid = fork();
    if (process.pid == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        const int err = open(process.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return process;
}

int WaitForExit(Process& process, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(process.pid, &status, WNOHANG) == process.pid) {
            process.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        SleepSeconds(0.02);
    }
    kill(process.pid, SIGKILL);
    waitpid(process.pid, &status, 0);
    process.pid = -1;
    return -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

unsigned long FindBenchWindow(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::string ids = Capture("xdotool search --onlyvisible --name '^DxLib$' 2>/dev/null");
        if (!ids.empty()) return std::strtoul(ids.c_str(), nullptr, 10);
        SleepSeconds(0.1);
    }
    return 0;
}

Size WindowSize(unsigned long window) {
    const std::string out = Capture("xdotool getwindowgeometry " + std::to_string(window));
    Size size;
    const auto at = out.find("Geometry: ");
    if (at != std::string::npos) {
        std::sscanf(out.c_str() + at, "Geometry: %dx%d", &size.width, &size.height);
    }
    return size;
}

Picture Grab(unsigned long window, const std::string& savePath) {
    Picture picture;
    const std::string command = std::string(VELDRAKE_TEST_TOOLS) + "/grab_window " +
                                std::to_string(window) + " " + savePath;
    if (std::system(command.c_str()) != 0) return picture;
    const std::string data = ReadFile(savePath);
    int maxValue = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                    &consumed) != 3) {
        return Picture{};
    }
    picture.rgb.assign(data.begin() + consumed + 1, data.end());
    return picture;
}

bool SameRegion(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        const size_t from = (static_cast<size_t>(y) * a.width + left) * 3;
        const size_t length = static_cast<size_t>(right - left) * 3;
        if (a.rgb.size() < from + length || b.rgb.size() < from + length) return false;
        if (std::memcmp(&a.rgb[from], &b.rgb[from], length) != 0) return false;
    }
    return true;
}
