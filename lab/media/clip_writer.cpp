#include "lab/media/clip_writer.h"
#include "lab/media/clip_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "lab/media/clip_palette.h"
#include "lab/media/clip_stream.h"
#include "lab/media/frame_handoff.h"
#include "lab/media/frame_spool.h"
#include "lab/media/gif_frames.h"
#include "lab/media/nearest_scale.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

struct ClipWriter {
    ClipFormat format = ClipFormat::kMp4;
    int scale = 1;
    int jobs = 1;
    int width = 0;  // of the clip, after scaling
    int height = 0;
    std::string path;
    std::string temporary;
    ClipStream* stream = nullptr;
    int frames = 0;
    // MP4 and WebM: frames are scaled here, then converted to YUV.
    SwsContext* toYuv = nullptr;
    AVFrame* source = nullptr;  // the frame as toYuv reads it; its pixels are the caller's
    std::vector<std::uint32_t> scaled;
    // GIF: frames wait in the spool while their colours are counted.
    FrameSpool* spool = nullptr;
    ClipColours colours;
    // Frames are encoded (or counted and kept) on a thread of their own
    // while the caller draws the next; on one job, on the caller's.
    std::unique_ptr<FrameHandoff> handoff;
};

namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight;

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

void Release(ClipWriter* clip) {
    clip->handoff.reset();
    CloseClipStream(clip->stream);
    sws_freeContext(clip->toYuv);
    av_frame_free(&clip->source);
    CloseFrameSpool(clip->spool);
    if (!clip->temporary.empty()) std::remove(clip->temporary.c_str());
    delete clip;
}

bool FailClip(ClipWriter* clip, std::string* error, const std::string& why) {
    *error = clip->path + ": " + why;
    Release(clip);
    return false;
}

// A fresh name beside the target, made now so that a folder we cannot
// write in is found before any frame is drawn. Made with the usual 0666
// (less the umask), as the clip itself would be.
bool MakeTemporary(ClipWriter* clip, std::string* error) {
    const std::string folder = FolderOf(clip->path);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        *error = clip->path + ": no folder " + folder;
        return false;
    }
    static std::atomic<unsigned> serial{0};
    for (;;) {
        std::string name = clip->path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            close(descriptor);
            clip->temporary = name;
            return true;
        }
        if (errno != EEXIST) {
            *error = clip->path + ": cannot write in " + folder + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
}

bool OpenVideo(ClipWriter* clip, std::string* error) {
    // The frame's 0x00RRGGBB words are 0RGB in the machine's byte order.
    // The conversion is split into bands of rows, one a thread, each
    // reading the rows its filter needs: the same picture as in one piece.
    clip->toYuv = sws_alloc_context();
    SwsContext* c = clip->toYuv;
    const bool made = c != nullptr && av_opt_set_int(c, "srcw", clip->width, 0) >= 0 &&
                      av_opt_set_int(c, "srch", clip->height, 0) >= 0 &&
                      av_opt_set_pixel_fmt(c, "src_format", AV_PIX_FMT_0RGB32, 0) >= 0 &&
                      av_opt_set_int(c, "dstw", clip->width, 0) >= 0 &&
                      av_opt_set_int(c, "dsth", clip->height, 0) >= 0 &&
                      av_opt_set_pixel_fmt(c, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0 &&
                      av_opt_set_int(c, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0) >= 0 &&
                      av_opt_set_int(c, "threads", clip->jobs, 0) >= 0 && sws_init_context(c, nullptr, nullptr) >= 0;
    if (!made) {
        *error = "cannot convert the frames to YUV";
        return false;
    }
    clip->source = av_frame_alloc();
    if (clip->source == nullptr) {
        *error = "out of memory";
        return false;
    }
    // Full-range RGB into limited-range BT.709, as the stream says it is.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(clip->toYuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    if (clip->scale > 1) clip->scaled.resize(static_cast<std::size_t>(clip->width) * clip->height);
    return true;
}

bool OpenGif(ClipWriter* clip, std::string* error) {
    clip->colours = MakeClipColours();
    if (!clip->colours.table) {
        *error = "out of memory for the clip's colours";
        return false;
    }
    clip->spool = OpenFrameSpool(FolderOf(clip->path), kFramePixels, clip->jobs, error);
    return clip->spool != nullptr;
}

bool AddVideoFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    const std::uint32_t* source = pixels;
    if (clip->scale > 1) {
        ScaleNearest(pixels, kKitScreenWidth, kKitScreenHeight, clip->scale, clip->scaled.data());
        source = clip->scaled.data();
    }
    AVFrame* frame = ClipStreamFrame(clip->stream, error);
    if (frame == nullptr) return false;
    AVFrame* from = clip->source;
    from->format = AV_PIX_FMT_0RGB32;
    from->width = clip->width;
    from->height = clip->height;
    from->data[0] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(source));
    from->linesize[0] = clip->width * 4;
    const int converted = sws_scale_frame(clip->toYuv, frame, from);
    if (converted < 0) {
        *error = "cannot convert a frame to YUV";
        return false;
    }
    return WriteClipStream(clip->stream, error);
}

// A GIF's first pass: count the frame's colours and keep it for later.
bool AddGifFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    CountClipColours(&clip->colours, pixels, kFramePixels);
    return WriteFrameSpool(clip->spool, pixels, error);
}

bool AddFrameNow(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    return clip->format == ClipFormat::kGif ? AddGifFrame(clip, pixels, error) : AddVideoFrame(clip, pixels, error);
}

// The second pass of a GIF: the palette from every frame's colours, then
// each frame from the spool in palette indices.
bool EncodeGif(ClipWriter* clip, std::string* error, const ClipProgress& progress) {
    if (!RewindFrameSpool(clip->spool, error)) return false;
    const ClipPalette palette = MakeClipPalette(clip->colours);
    MapClipColours(&clip->colours, palette, clip->jobs);
    const GifFrames gif{clip->stream, clip->spool, &clip->colours, &palette, clip->frames, clip->scale, clip->jobs};
    return EncodeGifFrames(gif, error, progress);
}

ClipWriter* EncoderOpen(const std::string& path, int scale, int jobs, std::string* error) {
    ClipFormat format{};
    if (!ClipFormatOfPath(path, &format, error)) return nullptr;
    if (scale < kClipMinScale || scale > kClipMaxScale) {
        *error = path + ": the scale is a whole number from " + std::to_string(kClipMinScale) +
                 " to " + std::to_string(kClipMaxScale) + ", not " + std::to_string(scale);
        return nullptr;
    }
    if (jobs < 0 || jobs > kClipMaxJobs) {
        *error = path + ": the jobs are a whole number from 1 to " + std::to_string(kClipMaxJobs) + ", not " +
                 std::to_string(jobs);
        return nullptr;
    }
    auto* clip = new ClipWriter;
    clip->format = format;
    clip->scale = scale;
    clip->jobs = jobs == 0 ? DefaultClipJobs() : jobs;
    clip->width = kKitScreenWidth * scale;
    clip->height = kKitScreenHeight * scale;
    clip->path = path;
    if (!MakeTemporary(clip, error)) {
        Release(clip);
        return nullptr;
    }
    std::string why;
    clip->stream = OpenClipStream(format, clip->temporary, clip->width, clip->height, clip->jobs, &why);
    const bool opened = clip->stream != nullptr &&
                        (format == ClipFormat::kGif ? OpenGif(clip, &why) : OpenVideo(clip, &why));
    if (!opened) {
        FailClip(clip, error, why);
        return nullptr;
    }
    // With one processor the thread would only take turns with the caller.
    if (clip->jobs > 1) {
        clip->handoff = std::make_unique<FrameHandoff>(kFramePixels, [clip](const std::uint32_t* pixels, std::string* why) {
            return AddFrameNow(clip, pixels, why);
        });
    }
    return clip;
}

bool EncoderAddFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    std::string why;
    if (!(clip->handoff ? clip->handoff->Add(pixels, &why) : AddFrameNow(clip, pixels, &why))) {
        *error = clip->path + ": " + why;
        return false;
    }
    ++clip->frames;
    return true;
}

int EncoderFramesAdded(const ClipWriter* clip) { return clip->frames; }

bool EncoderFinish(ClipWriter* clip, std::string* error, const ClipProgress& progress) {
    if (clip->frames == 0) return FailClip(clip, error, "no frames to write");
    std::string why;
    if (clip->handoff && !clip->handoff->Drain(&why)) return FailClip(clip, error, why);
    clip->handoff.reset();
    if (clip->format == ClipFormat::kGif && !EncodeGif(clip, &why, progress)) {
        return FailClip(clip, error, why);
    }
    if (!FinishClipStream(clip->stream, &why)) return FailClip(clip, error, why);
    std::error_code ec;
    std::filesystem::rename(clip->temporary, clip->path, ec);
    if (ec) return FailClip(clip, error, "cannot put the clip in place (" + ec.message() + ")");
    clip->temporary.clear();
    Release(clip);
    return true;
}

void EncoderAbandon(ClipWriter* clip) {
    if (clip != nullptr) Release(clip);
}

constexpr ClipEncoderCalls kEncoderCalls{kClipEncoderVersion, EncoderOpen, EncoderAddFrame, EncoderFramesAdded,
                                         EncoderFinish, EncoderAbandon};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ClipEncoderCalls* VeldrakeClipEncoder() {
    return &kEncoderCalls;
}
