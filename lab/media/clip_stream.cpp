#include "lab/media/clip_stream.h"

#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

struct ClipStream {
    ClipFormat format = ClipFormat::kMp4;
    int width = 0;
    int height = 0;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t nextPts = 0;
    std::int64_t ptsStep = 1;  // in the encoder's time base
    bool trailerPending = false;  // the header is written, the trailer not yet
    bool muxerHoldsAPacket = false;
};

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The libraries log to stderr, and x264 prints its statistics at every
// close; the lab reports failures itself, one line each, from the codes the
// calls return.
void QuietFfmpegLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatChoice {
    const char* muxer;
    const char* encoderName;  // null: FFmpeg's own encoder for codec
    AVCodecID codec;
    const char* encoderLabel;  // how an error names it
    AVPixelFormat pixelFormat;
    AVRational timeBase;
    std::int64_t ptsStep;
};

FormatChoice ChoiceFor(ClipFormat format) {
    switch (format) {
        case ClipFormat::kMp4:
            return {"mp4", "libx264", AV_CODEC_ID_H264, "the H.264 encoder libx264",
                    AV_PIX_FMT_YUV420P, {17, 1000}, 1};
        case ClipFormat::kWebm:
            return {"webm", "libvpx-vp9", AV_CODEC_ID_VP9, "the VP9 encoder libvpx-vp9",
                    AV_PIX_FMT_YUV420P, {17, 1000}, 1};
        case ClipFormat::kGif:
            break;
    }
    // GIF delays are hundredths of a second; see ClipFrameRate.
    return {"gif", nullptr, AV_CODEC_ID_GIF, "the GIF encoder", AV_PIX_FMT_PAL8, {1, 100}, 2};
}

// Settings for the bench's frames: large flat areas, small sharp sprites and
// text, a scrolling background. Chosen on a 30 s clip of the sample boss
// (docs/performance-history.md): each encodes in well under 15 s of one core
// and comes within 4 dB of what 4:2:0 colour alone allows.
void SetEncoderOptions(ClipFormat format, AVCodecContext* encoder, int jobs) {
    switch (format) {
        case ClipFormat::kMp4:
            // "faster" and slower presets cost half as much again for the
            // same size and quality on these frames.
            av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
            av_opt_set(encoder->priv_data, "crf", "20", 0);
            encoder->thread_count = jobs;
            break;
        case ClipFormat::kWebm:
            // Constant quality (no bit rate, a CRF). libvpx's "good"
            // deadline takes 30 ms a frame even at its fastest, twice the
            // fight's own pace; "realtime" at cpu-used 6 takes 5 ms for the
            // same quality and a file about 1.8 times H.264's.
            encoder->bit_rate = 0;
            av_opt_set(encoder->priv_data, "crf", "32", 0);
            av_opt_set(encoder->priv_data, "deadline", "realtime", 0);
            av_opt_set(encoder->priv_data, "cpu-used", "6", 0);
            // Threads split each frame by tile columns (as many as the
            // width allows, whatever the threads) and, within a tile, by
            // rows of blocks. With rows split the clip is the same on any
            // number of threads from two up; on one, libvpx encodes without
            // the split and its frames differ, so it always gets two.
            av_opt_set(encoder->priv_data, "row-mt", "1", 0);
            av_opt_set(encoder->priv_data, "tile-columns", "6", 0);
            encoder->thread_count = std::max(jobs, 2);
            // Frames held back for look-ahead buy nothing in realtime mode
            // and cost memory: 1.5 GB instead of 2.3 at scale 8.
            av_opt_set(encoder->priv_data, "lag-in-frames", "0", 0);
            break;
        case ClipFormat::kGif:
            break;
    }
    if (format != ClipFormat::kGif) {
        // The writer converts with the BT.709 matrix into limited range; say
        // so, so that players convert back the same way at every size.
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
}

bool Fail(std::string* error, const std::string& what, int code) {
    *error = what + " (" + AvError(code) + ")";
    return false;
}

// Gives a packet of the stream's encoder (or one like it) its place in
// the file and writes it; the muxer takes its contents.
bool PutPacket(ClipStream* s, AVPacket* packet, std::string* error) {
    if (packet->duration == 0) packet->duration = s->ptsStep;
    av_packet_rescale_ts(packet, s->encoder->time_base, s->stream->time_base);
    packet->stream_index = s->stream->index;
    const int status = av_interleaved_write_frame(s->muxer, packet);
    if (status < 0) return Fail(error, "cannot write the clip", status);
    return true;
}

// Hands every packet the encoder has ready to the muxer.
bool DrainPackets(ClipStream* s, std::string* error) {
    for (;;) {
        const int status = avcodec_receive_packet(s->encoder, s->packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) return Fail(error, "encoding failed", status);
        if (!PutPacket(s, s->packet, error)) return false;
    }
}

// Gives the frame buffers of the encoder's pixel format and the clip's size.
bool MakeFrameBuffers(AVFrame* frame, const AVCodecContext* encoder, std::string* error) {
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    const int status = av_frame_get_buffer(frame, 0);
    return status >= 0 || Fail(error, "cannot make a frame", status);
}

// The frame to fill next: an encoder may still hold the last one's buffers
// (x264 looks ahead).
AVFrame* WritableFrame(AVFrame* frame, std::string* error) {
    const int status = av_frame_make_writable(frame);
    if (status < 0) {
        Fail(error, "cannot make a frame", status);
        return nullptr;
    }
    return frame;
}

// An open encoder of the format's codec with the clip's settings. Null with
// the reason in *error.
AVCodecContext* MakeEncoder(ClipFormat format, int width, int height, int jobs, bool globalHeader,
                            std::string* error) {
    const FormatChoice choice = ChoiceFor(format);
    const AVCodec* codec = choice.encoderName ? avcodec_find_encoder_by_name(choice.encoderName)
                                              : avcodec_find_encoder(choice.codec);
    if (codec == nullptr) {
        *error = std::string("this FFmpeg has no ") + choice.encoderLabel;
        return nullptr;
    }
    AVCodecContext* e = avcodec_alloc_context3(codec);
    if (e == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    e->width = width;
    e->height = height;
    e->pix_fmt = choice.pixelFormat;
    e->time_base = choice.timeBase;
    e->framerate = AVRational{choice.timeBase.den, static_cast<int>(choice.timeBase.num * choice.ptsStep)};
    e->sample_aspect_ratio = AVRational{1, 1};
    if (globalHeader) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SetEncoderOptions(format, e, jobs);
    const int status = avcodec_open2(e, codec, nullptr);
    if (status < 0) {
        Fail(error, std::string("cannot start ") + choice.encoderLabel, status);
        avcodec_free_context(&e);
        return nullptr;
    }
    return e;
}

}  // namespace

struct ClipFrameEncoder {
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    std::int64_t ptsStep = 1;
};

ClipFrameEncoder* OpenClipFrameEncoder(const ClipStream* s, std::string* error) {
    auto* f = new ClipFrameEncoder;
    f->ptsStep = s->ptsStep;
    f->encoder = MakeEncoder(s->format, s->width, s->height, 1,
                             (s->encoder->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, error);
    f->frame = av_frame_alloc();
    if (f->encoder == nullptr || f->frame == nullptr) {
        if (f->encoder != nullptr) *error = "out of memory";
        CloseClipFrameEncoder(f);
        return nullptr;
    }
    if (!MakeFrameBuffers(f->frame, f->encoder, error)) {
        CloseClipFrameEncoder(f);
        return nullptr;
    }
    return f;
}

AVFrame* ClipFrameEncoderFrame(ClipFrameEncoder* f, std::string* error) { return WritableFrame(f->frame, error); }

bool EncodeClipFrame(ClipFrameEncoder* f, std::int64_t index, std::vector<AVPacket*>* packets,
                            std::string* error) {
    f->frame->pts = index * f->ptsStep;
    int status = avcodec_send_frame(f->encoder, f->frame);
    if (status < 0) return Fail(error, "encoding failed", status);
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr) {
            *error = "out of memory";
            return false;
        }
        status = avcodec_receive_packet(f->encoder, packet);
        if (status < 0) {
            av_packet_free(&packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            return Fail(error, "encoding failed", status);
        }
        if (packets != nullptr) {
            packets->push_back(packet);
        } else {
            av_packet_free(&packet);
        }
    }
}

void CloseClipFrameEncoder(ClipFrameEncoder* f) {
    if (f == nullptr) return;
    av_frame_free(&f->frame);
    avcodec_free_context(&f->encoder);
    delete f;
}

bool PutClipStreamPacket(ClipStream* s, AVPacket* packet, std::string* error) {
    const bool put = PutPacket(s, packet, error);
    av_packet_unref(packet);
    return put;
}

ClipStream* OpenClipStream(ClipFormat format, const std::string& path, int width, int height, int jobs,
                           std::string* error) {
    QuietFfmpegLogs();
    const FormatChoice choice = ChoiceFor(format);
    auto* s = new ClipStream;
    s->format = format;
    s->width = width;
    s->height = height;
    s->ptsStep = choice.ptsStep;
    int status = avformat_alloc_output_context2(&s->muxer, nullptr, choice.muxer, path.c_str());
    if (status < 0) {
        Fail(error, std::string("this FFmpeg cannot write ") + choice.muxer, status);
        CloseClipStream(s);
        return nullptr;
    }
    s->encoder = MakeEncoder(format, width, height, jobs, (s->muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0, error);
    if (s->encoder == nullptr) {
        CloseClipStream(s);
        return nullptr;
    }
    s->stream = avformat_new_stream(s->muxer, nullptr);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->stream || !s->frame || !s->packet) {
        *error = "out of memory";
        CloseClipStream(s);
        return nullptr;
    }
    AVCodecContext* e = s->encoder;
    s->stream->time_base = e->time_base;  // a hint: the muxer may pick its own
    s->stream->avg_frame_rate = e->framerate;
    s->stream->sample_aspect_ratio = e->sample_aspect_ratio;
    avcodec_parameters_from_context(s->stream->codecpar, e);

    // Matroska gives each file a random identity; without it the same
    // frames make the same file.
    if (format == ClipFormat::kWebm) s->muxer->flags |= AVFMT_FLAG_BITEXACT;
    status = avio_open(&s->muxer->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        Fail(error, "cannot write the file", status);
        CloseClipStream(s);
        return nullptr;
    }
    AVDictionary* options = nullptr;
    // The index goes to the front, so a clip plays while it downloads.
    if (format == ClipFormat::kMp4) av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(s->muxer, &options);
    av_dict_free(&options);
    if (status < 0) {
        Fail(error, "cannot write the file", status);
        CloseClipStream(s);
        return nullptr;
    }
    s->trailerPending = true;
    // FFmpeg's GIF muxer keeps each packet until the next one (to give it
    // its delay) and frees the last only in its trailer.
    s->muxerHoldsAPacket = format == ClipFormat::kGif;

    if (!MakeFrameBuffers(s->frame, e, error)) {
        CloseClipStream(s);
        return nullptr;
    }
    return s;
}

AVFrame* ClipStreamFrame(ClipStream* s, std::string* error) { return WritableFrame(s->frame, error); }

bool WriteClipStream(ClipStream* s, std::string* error) {
    s->frame->pts = s->nextPts;
    s->nextPts += s->ptsStep;
    const int status = avcodec_send_frame(s->encoder, s->frame);
    if (status < 0) return Fail(error, "encoding failed", status);
    return DrainPackets(s, error);
}

bool FinishClipStream(ClipStream* s, std::string* error) {
    const int status = avcodec_send_frame(s->encoder, nullptr);
    if (status < 0) return Fail(error, "encoding failed", status);
    if (!DrainPackets(s, error)) return false;
    const int written = av_write_trailer(s->muxer);
    s->trailerPending = false;
    if (written < 0) return Fail(error, "cannot write the clip", written);
    // Closing flushes the last buffered bytes: a full disk shows here.
    const int closed = avio_closep(&s->muxer->pb);
    if (closed < 0) return Fail(error, "cannot write the clip", closed);
    return true;
}

void CloseClipStream(ClipStream* s) {
    if (s == nullptr) return;
    // An abandoned GIF still gets its trailer, into the temporary that is
    // about to go, or the muxer's last packet would leak.
    if (s->trailerPending && s->muxerHoldsAPacket) av_write_trailer(s->muxer);
    av_packet_free(&s->packet);
    av_frame_free(&s->frame);
    avcodec_free_context(&s->encoder);
    if (s->muxer != nullptr) {
        if (s->muxer->pb != nullptr) avio_closep(&s->muxer->pb);
        avformat_free_context(s->muxer);
    }
    delete s;
}
