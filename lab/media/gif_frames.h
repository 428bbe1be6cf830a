// A GIF's second pass on several threads: the kept frames read back in
// palette indices, encoded a run of frames to a thread, written in order.
//
// The GIF encoder makes each frame from it and the frame before (what did
// not change is cut off or left transparent), so a run of frames encoded
// on its own thread starts with the frame before it: encoded once more and
// dropped, it leaves the encoder as it stood after that frame. Every frame
// is then the same bytes as when all are encoded one after another, on any
// number of threads.
#pragma once

#include <string>

#include "lab/media/clip_palette.h"
#include "lab/media/clip_stream.h"
#include "lab/media/clip_writer.h"
#include "lab/media/frame_spool.h"

struct GifFrames {
    ClipStream* stream;
    FrameSpool* spool;  // rewound, holding `frames` frames
    const ClipColours* colours;  // mapped to `palette`
    const ClipPalette* palette;
    int frames;
    int scale;  // of the clip: each frame pixel becomes a scale by scale block
    int jobs;   // threads to encode on, at most; fewer for large frames
};

// Writes every frame into the stream. Reports to `progress` as frames are
// written; false from it stops with "cancelled". False with the reason in
// *error (without the path).
bool EncodeGifFrames(const GifFrames& gif, std::string* error, const ClipProgress& progress);
