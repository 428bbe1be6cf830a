#include "lab/media/frame_handoff.h"

#include <algorithm>

FrameHandoff::FrameHandoff(std::size_t pixelsPerFrame, Work work)
    : work_(std::move(work)), slots_(kSlots, std::vector<std::uint32_t>(pixelsPerFrame)) {}

FrameHandoff::~FrameHandoff() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool FrameHandoff::Add(const std::uint32_t* pixels, std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.wait(hold, [this] { return failed_ || waiting_ < kSlots; });
    if (failed_) {
        *error = error_;
        return false;
    }
    // The slot is free: the thread reads only the ones counted as waiting.
    std::vector<std::uint32_t>& slot = slots_[next_];
    hold.unlock();
    std::copy(pixels, pixels + slot.size(), slot.begin());
    hold.lock();
    next_ = (next_ + 1) % kSlots;
    ++waiting_;
    changed_.notify_all();
    return true;
}

bool FrameHandoff::Drain(std::string* error) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return failed_ || waiting_ == 0; });
    if (failed_) {
        *error = error_;
        return false;
    }
    return true;
}

void FrameHandoff::Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || waiting_ > 0; });
        if (stopping_ || failed_) return;
        const std::size_t slot = (next_ + kSlots - waiting_) % kSlots;
        hold.unlock();
        std::string why;
        const bool done = work_(slots_[slot].data(), &why);
        hold.lock();
        if (!done) {
            failed_ = true;
            error_ = why;
        }
        --waiting_;
        changed_.notify_all();
    }
}
