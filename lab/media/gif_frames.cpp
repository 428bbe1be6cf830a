#include "lab/media/gif_frames.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "lab/media/nearest_scale.h"

namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight;

// Frames a thread encodes in one go after the frame before them: the one
// encoded twice costs an eighth more work at twelve.
constexpr int kRunFrames = 12;

// What the threads may hold between them: at scale 8 a frame is 20 MB in
// indices and the encoder keeps twice that, so large clips get fewer.
constexpr std::size_t kThreadMemory = std::size_t{256} << 20;

// Puts one frame of palette indices into the encoder's frame, scaled.
void FillFrame(AVFrame* frame, const std::uint8_t* indices, const GifFrames& gif, std::vector<std::uint8_t>* scaled) {
    const int width = kKitScreenWidth * gif.scale;
    const int height = kKitScreenHeight * gif.scale;
    const std::uint8_t* rows = indices;
    if (gif.scale > 1) {
        ScaleNearest(indices, kKitScreenWidth, kKitScreenHeight, gif.scale, scaled->data());
        rows = scaled->data();
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                    rows + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
    }
    auto* entries = reinterpret_cast<std::uint32_t*>(frame->data[1]);
    for (int i = 0; i < kClipPaletteSize; ++i) {
        entries[i] = i < gif.palette->size ? 0xFF000000u | gif.palette->colours[i] : 0xFF000000u;
    }
}

void FreePackets(std::vector<AVPacket*>* packets) {
    for (AVPacket*& packet : *packets) av_packet_free(&packet);
    packets->clear();
}

// The plain way, on the calling thread: one encoder, every frame in turn.
bool EncodeInTurn(const GifFrames& gif, std::string* error, const ClipProgress& progress) {
    std::vector<std::uint32_t> pixels(kFramePixels);
    std::vector<std::uint8_t> indices(kFramePixels);
    std::vector<std::uint8_t> scaled(kFramePixels * gif.scale * gif.scale);
    for (int done = 0; done < gif.frames; ++done) {
        if (!ReadFrameSpool(gif.spool, pixels.data(), error)) {
            if (error->empty()) *error = "the kept frames end early";
            return false;
        }
        IndexClipColours(*gif.colours, pixels.data(), kFramePixels, indices.data());
        AVFrame* frame = ClipStreamFrame(gif.stream, error);
        if (frame == nullptr) return false;
        FillFrame(frame, indices.data(), gif, &scaled);
        if (!WriteClipStream(gif.stream, error)) return false;
        if (progress && !progress(done + 1, gif.frames)) {
            *error = "cancelled";
            return false;
        }
    }
    return true;
}

// A run of frames on its way through a thread: slot 0 of `indices` holds
// the frame before the run (when there is one), slots 1..count the run.
struct Run {
    int first = 0;
    int count = 0;
    std::vector<std::uint8_t> indices;
    std::vector<AVPacket*> packets;
    std::string error;
    bool done = false;
};

class RunThreads {
public:
    RunThreads(const GifFrames& gif, int threads) : gif_(gif) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }

    // Runs not yet begun are dropped; the ones being encoded finish.
    ~RunThreads() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
            queued_.clear();
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void Submit(Run* run) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            run->done = false;
            queued_.push_back(run);
        }
        wake_.notify_one();
    }

    void AwaitDone(Run* run) {
        std::unique_lock<std::mutex> hold(mutex_);
        finished_.wait(hold, [run] { return run->done; });
    }

private:
    void Work() {
        std::vector<std::uint8_t> scaled(kFramePixels * gif_.scale * gif_.scale);
        for (;;) {
            Run* run = nullptr;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                wake_.wait(hold, [this] { return stopping_ || !queued_.empty(); });
                if (queued_.empty()) return;
                run = queued_.front();
                queued_.pop_front();
            }
            Encode(run, &scaled);
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                run->done = true;
            }
            finished_.notify_all();
        }
    }

    // A fresh encoder for each run, so that what it makes depends on the
    // run's frames only.
    void Encode(Run* run, std::vector<std::uint8_t>* scaled) const {
        ClipFrameEncoder* encoder = OpenClipFrameEncoder(gif_.stream, &run->error);
        if (encoder == nullptr) return;
        const int from = run->first > 0 ? 0 : 1;
        for (int slot = from; slot <= run->count; ++slot) {
            AVFrame* frame = ClipFrameEncoderFrame(encoder, &run->error);
            if (frame == nullptr) break;
            FillFrame(frame, run->indices.data() + static_cast<std::size_t>(slot) * kFramePixels, gif_, scaled);
            if (!EncodeClipFrame(encoder, run->first + slot - 1, slot == 0 ? nullptr : &run->packets,
                                        &run->error)) {
                break;
            }
        }
        CloseClipFrameEncoder(encoder);
    }

    const GifFrames& gif_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<Run*> queued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

int ThreadsFor(const GifFrames& gif) {
    const std::size_t scaledPixels = kFramePixels * gif.scale * gif.scale;
    const std::size_t each = (kRunFrames + 1) * kFramePixels * 2 + 4 * scaledPixels;
    const auto fit = static_cast<int>(std::max<std::size_t>(kThreadMemory / each, 1));
    return std::clamp(std::min(gif.jobs, fit), 1, kClipMaxJobs);
}

// Reads the next run from the spool, in indices, after the frame before it.
bool FillRun(const GifFrames& gif, int first, Run* run, std::vector<std::uint32_t>* pixels,
             const std::vector<std::uint8_t>& before, std::string* error) {
    run->first = first;
    run->count = std::min(kRunFrames, gif.frames - first);
    run->indices.resize((kRunFrames + 1) * kFramePixels);
    run->error.clear();
    if (first > 0) std::copy(before.begin(), before.end(), run->indices.begin());
    for (int i = 1; i <= run->count; ++i) {
        if (!ReadFrameSpool(gif.spool, pixels->data(), error)) {
            if (error->empty()) *error = "the kept frames end early";
            return false;
        }
        IndexClipColours(*gif.colours, pixels->data(), kFramePixels,
                         run->indices.data() + static_cast<std::size_t>(i) * kFramePixels);
    }
    return true;
}

bool EncodeOnThreads(const GifFrames& gif, int threads, std::string* error, const ClipProgress& progress) {
    std::vector<Run> runs(static_cast<std::size_t>(threads) + 2);
    std::vector<Run*> idle;
    for (Run& run : runs) idle.push_back(&run);
    std::deque<Run*> inFlight;  // in the clip's order
    std::vector<std::uint32_t> pixels(kFramePixels);
    std::vector<std::uint8_t> before(kFramePixels);
    bool ok = true;
    {
        RunThreads workers(gif, threads);
        int read = 0;
        int written = 0;
        while (ok && written < gif.frames) {
            if (!idle.empty() && read < gif.frames) {
                Run* run = idle.back();
                idle.pop_back();
                if (!FillRun(gif, read, run, &pixels, before, error)) {
                    ok = false;
                    break;
                }
                read += run->count;
                std::copy_n(run->indices.begin() + static_cast<std::ptrdiff_t>(run->count * kFramePixels), kFramePixels,
                            before.begin());
                workers.Submit(run);
                inFlight.push_back(run);
                continue;
            }
            Run* run = inFlight.front();
            inFlight.pop_front();
            workers.AwaitDone(run);
            if (!run->error.empty()) {
                *error = run->error;
                ok = false;
            }
            // One packet a frame, each told as it is written, as in the
            // plain way.
            int told = written;
            for (AVPacket* packet : run->packets) {
                if (!ok) break;
                if (!PutClipStreamPacket(gif.stream, packet, error)) {
                    ok = false;
                } else if (progress && !progress(std::min(++told, gif.frames), gif.frames)) {
                    *error = "cancelled";
                    ok = false;
                }
            }
            written += run->count;
            FreePackets(&run->packets);
            idle.push_back(run);
        }
        // Leaving the block waits for the threads; what they made is dropped.
    }
    for (Run& run : runs) FreePackets(&run.packets);
    return ok;
}

}  // namespace

bool EncodeGifFrames(const GifFrames& gif, std::string* error, const ClipProgress& progress) {
    const int threads = ThreadsFor(gif);
    if (threads <= 1) return EncodeInTurn(gif, error, progress);
    return EncodeOnThreads(gif, threads, error, progress);
}
