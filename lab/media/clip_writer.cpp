#include "lab/media/clip_writer.h"
#include "lab/media/clip_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kit/kit.h"
#include "lab/media/clip_palette.h"
#include "lab/media/clip_stream.h"
#include "lab/media/frame_spool.h"
#include "lab/media/nearest_scale.h"

extern "C" {
#include <libswscale/swscale.h>
}

struct ClipWriter {
    ClipFormat format = ClipFormat::kMp4;
    int scale = 1;
    int width = 0;  // of the clip, after scaling
    int height = 0;
    std::string path;
    std::string temporary;
    ClipStream* stream = nullptr;
    int frames = 0;
    // MP4 and WebM: frames are scaled here, then converted to YUV.
    SwsContext* toYuv = nullptr;
    std::vector<std::uint32_t> scaled;
    // GIF: frames wait in the spool while their colours are counted.
    FrameSpool* spool = nullptr;
    ClipColours colours;
};

namespace {

constexpr std::size_t kFramePixels = static_cast<std::size_t>(kKitScreenWidth) * kKitScreenHeight;

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

void Release(ClipWriter* clip) {
    CloseClipStream(clip->stream);
    sws_freeContext(clip->toYuv);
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
    clip->toYuv = sws_getContext(clip->width, clip->height, AV_PIX_FMT_0RGB32, clip->width,
                                 clip->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND,
                                 nullptr, nullptr, nullptr);
    if (clip->toYuv == nullptr) {
        *error = "cannot convert the frames to YUV";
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
    clip->spool = OpenFrameSpool(FolderOf(clip->path), kFramePixels, error);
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
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(source);
    const int stride = clip->width * 4;
    sws_scale(clip->toYuv, &bytes, &stride, 0, clip->height, frame->data, frame->linesize);
    return WriteClipStream(clip->stream, error);
}

// A GIF's first pass: count the frame's colours and keep it for later.
bool AddGifFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    CountClipColours(&clip->colours, pixels, kFramePixels);
    return WriteFrameSpool(clip->spool, pixels, error);
}

// The second pass of a GIF: the palette from every frame's colours, then
// each frame from the spool in palette indices.
bool EncodeGif(ClipWriter* clip, std::string* error, const ClipProgress& progress) {
    if (!RewindFrameSpool(clip->spool, error)) return false;
    const ClipPalette palette = MakeClipPalette(clip->colours);
    MapClipColours(&clip->colours, palette);
    std::vector<std::uint32_t> pixels(kFramePixels);
    std::vector<std::uint8_t> indices(kFramePixels);
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(clip->width) * clip->height);
    for (int done = 0; done < clip->frames; ++done) {
        if (!ReadFrameSpool(clip->spool, pixels.data(), error)) {
            if (error->empty()) *error = "the kept frames end early";
            return false;
        }
        IndexClipColours(clip->colours, pixels.data(), kFramePixels, indices.data());
        const std::uint8_t* rows = indices.data();
        if (clip->scale > 1) {
            ScaleNearest(indices.data(), kKitScreenWidth, kKitScreenHeight, clip->scale, scaled.data());
            rows = scaled.data();
        }
        AVFrame* frame = ClipStreamFrame(clip->stream, error);
        if (frame == nullptr) return false;
        for (int y = 0; y < clip->height; ++y) {
            std::memcpy(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                        rows + static_cast<std::size_t>(y) * clip->width, static_cast<std::size_t>(clip->width));
        }
        auto* entries = reinterpret_cast<std::uint32_t*>(frame->data[1]);
        for (int i = 0; i < kClipPaletteSize; ++i) {
            entries[i] = i < palette.size ? 0xFF000000u | palette.colours[i] : 0xFF000000u;
        }
        if (!WriteClipStream(clip->stream, error)) return false;
        if (progress && !progress(done + 1, clip->frames)) {
            *error = "cancelled";
            return false;
        }
    }
    return true;
}

ClipWriter* EncoderOpen(const std::string& path, int scale, std::string* error) {
    ClipFormat format{};
    if (!ClipFormatOfPath(path, &format, error)) return nullptr;
    if (scale < kClipMinScale || scale > kClipMaxScale) {
        *error = path + ": the scale is a whole number from " + std::to_string(kClipMinScale) +
                 " to " + std::to_string(kClipMaxScale) + ", not " + std::to_string(scale);
        return nullptr;
    }
    auto* clip = new ClipWriter;
    clip->format = format;
    clip->scale = scale;
    clip->width = kKitScreenWidth * scale;
    clip->height = kKitScreenHeight * scale;
    clip->path = path;
    if (!MakeTemporary(clip, error)) {
        Release(clip);
        return nullptr;
    }
    std::string why;
    clip->stream = OpenClipStream(format, clip->temporary, clip->width, clip->height, &why);
    const bool opened = clip->stream != nullptr &&
                        (format == ClipFormat::kGif ? OpenGif(clip, &why) : OpenVideo(clip, &why));
    if (!opened) {
        FailClip(clip, error, why);
        return nullptr;
    }
    return clip;
}

bool EncoderAddFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error) {
    std::string why;
    const bool added = clip->format == ClipFormat::kGif ? AddGifFrame(clip, pixels, &why)
                                                        : AddVideoFrame(clip, pixels, &why);
    if (!added) {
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
