// What every benchmark program starts from: a run folder of its own holding
// the bench's real images, the process inside it, and the headless kit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class BenchRunFolder {
public:
    // Copies the built Image/ folder into a fresh temporary folder, moves
    // into it and starts the kit headless. ok() tells whether all of it worked;
    // error() says what did not.
    BenchRunFolder();
    ~BenchRunFolder();
    BenchRunFolder(const BenchRunFolder&) = delete;
    BenchRunFolder& operator=(const BenchRunFolder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string oldDir_;
    std::string dir_;
    std::string error_;
    bool kitStarted_ = false;
};

// Per-frame durations, kept in memory made before the first frame so that
// recording one allocates nothing.
class FrameTimes {
public:
    explicit FrameTimes(std::size_t capacity);
    void Add(double seconds);
    // The fraction-th duration of those recorded, in microseconds (0.5: the
    // median); 0 when none was recorded.
    double PercentileMicros(double fraction);

private:
    std::vector<double> seconds_;
    std::size_t count_ = 0;
};
