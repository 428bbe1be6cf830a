// One video stream, encoded and muxed into a file through FFmpeg's
// libavcodec and libavformat: the clip writer's link to FFmpeg. It takes
// frames already in the encoder's pixel format; making them is the
// writer's job.
#pragma once

#include <string>

#include "lab/media/clip_writer.h"

extern "C" {
#include <libavutil/frame.h>
}

struct ClipStream;

// Opens the encoder and the muxer of `format` for width by height frames,
// writing to `path`. Null with the reason in *error (without the path).
ClipStream* OpenClipStream(ClipFormat format, const std::string& path, int width, int height,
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
