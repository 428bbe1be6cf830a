// A virtual X screen with a window manager for the end-to-end tests, and
// small helpers to run programs on it.
#pragma once

#include <string>
#include <vector>

// Starts Xvfb (1024 by 768) on a free display of its own and openbox on it;
// sets DISPLAY for the tests.
void StartXSession();
void StopXSession();

// Runs a command through the shell and returns what it printed on stdout.
std::string Capture(const std::string& command);

struct Process {
    int pid = -1;
    std::string stderrPath;
};

// Starts `argv` in `directory` with stderr to a file; `display` empty means
// no DISPLAY at all.
Process Spawn(const std::vector<std::string>& argv, const std::string& directory,
              const std::string& display);

// Waits up to `seconds` for the process to end; returns its exit status, or
// -1 if it had to be killed.
int WaitForExit(Process& process, double seconds);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

// The id of the window titled "DxLib", waiting up to `seconds`; 0 if none.
unsigned long FindBenchWindow(double seconds);

struct Size {
    int width = 0;
    int height = 0;
};
Size WindowSize(unsigned long window);

// The window's pixels, row by row, 3 bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
Picture Grab(unsigned long window, const std::string& savePath);
bool SameRegion(const Picture& a, const Picture& b, int left, int top, int right, int bottom);

void SleepSeconds(double seconds);
