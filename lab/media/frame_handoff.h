// Frames handed to a thread of their own: the caller copies a frame in and
// goes on drawing the next while the thread encodes this one. A few frames
// wait at most; the caller waits when they are all taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameHandoff {
public:
    // Does one frame's work; false with the reason in *error stops the
    // handoff: the frames after it are dropped.
    using Work = std::function<bool(const std::uint32_t* pixels, std::string* error)>;

    FrameHandoff(std::size_t pixelsPerFrame, Work work);
    // Drops the frames still waiting and waits for the one being worked on.
    ~FrameHandoff();
    FrameHandoff(const FrameHandoff&) = delete;
    FrameHandoff& operator=(const FrameHandoff&) = delete;

    // Copies the frame in. False, with the reason, once a frame's work
    // failed. The thread starts with the first frame, not before: a process
    // that forks after making the handoff forks without it.
    bool Add(const std::uint32_t* pixels, std::string* error);

    // Waits until every frame added has been worked off; false with the
    // reason when one failed.
    bool Drain(std::string* error);

private:
    void Run();

    static constexpr std::size_t kSlots = 3;
    Work work_;
    std::vector<std::vector<std::uint32_t>> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the slot the next frame goes into
    std::size_t waiting_ = 0;  // frames added and not yet worked off
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};
