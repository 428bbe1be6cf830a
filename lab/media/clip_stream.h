// One video stream, encoded and muxed into a file through FFmpeg's
// libavcodec and libavformat: the clip writer's link to FFmpeg. It takes
// frames already in the encoder's pixel format; making them is the
// writer's job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/media/clip_writer.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/frame.h>
}

struct ClipStream;

// Opens the encoder and the muxer of `format` for width by height frames,
// writing to `path`, the encoder on `jobs` threads where it has threads of
// its own. Null with the reason in *error (without the path).
ClipStream* OpenClipStream(ClipFormat format, const std::string& path, int width, int height, int jobs,
                           std::string* error);

// A frame the stream's encoder takes, in its pixel format, writable: fill it
// and hand it to WriteClipStream. PAL8 frames (GIF) carry their palette in
// data[1] as 256 opaque 0xFFRRGGBB entries.
AVFrame* ClipStreamFrame(ClipStream* stream, std::string* error);

// Encodes the frame from ClipStreamFrame as the next one of the clip.
bool WriteClipStream(ClipStream* stream, std::string* error);

// Drains the encoder and writes the file's trailer.
bool FinishClipStream(ClipStream* stream, std::string* error);

// Releases everything and closes the file (finished or not).
void CloseClipStream(ClipStream* stream);

// One more encoder of the stream's codec and settings (on one thread), for
// frames encoded away from the stream: a GIF's frames on several threads.
// Its packets reach the file through PutClipStreamPacket, in the clip's order.
struct ClipFrameEncoder;

// Null with the reason in *error.
ClipFrameEncoder* OpenClipFrameEncoder(const ClipStream* stream, std::string* error);

// Its frame, writable: fill it and hand it to EncodeClipFrame.
AVFrame* ClipFrameEncoderFrame(ClipFrameEncoder* encoder, std::string* error);

// Encodes the frame as the clip's frame number `index` (from 0) and adds
// the packets it gives to *packets (the caller frees them), or drops them
// when packets is null.
bool EncodeClipFrame(ClipFrameEncoder* encoder, std::int64_t index, std::vector<AVPacket*>* packets,
                            std::string* error);

void CloseClipFrameEncoder(ClipFrameEncoder* encoder);

// Writes a packet of a ClipFrameEncoder as the stream's next; the packet is
// emptied, not freed.
bool PutClipStreamPacket(ClipStream* stream, AVPacket* packet, std::string* error);
