#include "clip_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

int SwsColourspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        default: return SWS_CS_DEFAULT;
    }
}

struct Reader {
    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    ~Reader() {
        sws_freeContext(toRgb);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
};

}  // namespace

DecodedClip DecodeClip(const std::string& path,
                       const std::function<void(int, const std::vector<std::uint32_t>&)>& onFrame) {
    DecodedClip clip;
    Reader r;
    if (avformat_open_input(&r.input, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(r.input, nullptr) < 0) {
        clip.error = "cannot open " + path;
        return clip;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(r.input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0) {
        clip.error = "no video stream in " + path;
        return clip;
    }
    AVStream* stream = r.input->streams[index];
    clip.codec = codec->name;
    clip.rateNumerator = stream->avg_frame_rate.num;
    clip.rateDenominator = stream->avg_frame_rate.den;
    r.decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(r.decoder, stream->codecpar);
    if (avcodec_open2(r.decoder, codec, nullptr) < 0) {
        clip.error = "cannot open the decoder";
        return clip;
    }
    std::vector<std::uint32_t> pixels;
    std::int64_t lastPts = AV_NOPTS_VALUE;
    auto take = [&]() {
        AVFrame* f = r.frame;
        clip.width = f->width;
        clip.height = f->height;
        r.toRgb = sws_getCachedContext(r.toRgb, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                       f->width, f->height, AV_PIX_FMT_0RGB32, SWS_POINT | SWS_ACCURATE_RND,
                                       nullptr, nullptr, nullptr);
        const int* coefficients = sws_getCoefficients(SwsColourspace(f->colorspace));
        sws_setColorspaceDetails(r.toRgb, coefficients, f->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                                 1 << 16, 1 << 16);
        pixels.assign(static_cast<std::size_t>(f->width) * f->height, 0);
        auto* out = reinterpret_cast<std::uint8_t*>(pixels.data());
        const int stride = f->width * 4;
        sws_scale(r.toRgb, f->data, f->linesize, 0, f->height, &out, &stride);
        for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
        const std::int64_t pts = f->best_effort_timestamp;
        if (lastPts != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE) {
            clip.frameSeconds.push_back(static_cast<double>(pts - lastPts) * av_q2d(stream->time_base));
        }
        lastPts = pts;
        if (clip.frames == 0) clip.first = pixels;
        if (onFrame) onFrame(clip.frames, pixels);
        ++clip.frames;
    };
    auto drain = [&]() {
        while (avcodec_receive_frame(r.decoder, r.frame) == 0) take();
    };
    while (av_read_frame(r.input, r.packet) >= 0) {
        if (r.packet->stream_index == index) {
            if (avcodec_send_packet(r.decoder, r.packet) < 0) clip.error = "a packet does not decode";
            drain();
        }
        av_packet_unref(r.packet);
    }
    avcodec_send_packet(r.decoder, nullptr);
    drain();
    clip.last = pixels;
    return clip;
}
