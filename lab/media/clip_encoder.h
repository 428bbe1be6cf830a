// The boundary between the lab and its video encoder, a module of its own
// (veldrake-lab-video.so, beside veldrake-lab). FFmpeg brings a hundred
// libraries with it, which take a process 30 ms to load: kept in the module,
// they are loaded only by a process that writes a clip, and `run`, `verify`
// and the plug-in host start without them.
//
// clip_writer.h's calls go through this table. A program that links the
// encoder in (the tests, the probes) uses its own copy; the lab loads the
// module the first time a clip is opened.
#pragma once

#include <cstdint>
#include <string>

#include "lab/media/clip_writer.h"

// Raised whenever the table or the writer's calls change, so a module left
// over from another build is refused rather than called wrongly.
constexpr int kClipEncoderVersion = 2;

constexpr const char* kClipEncoderModule = "veldrake-lab-video.so";

struct ClipEncoderCalls {
    int version;
    ClipWriter* (*open)(const std::string& path, int scale, int jobs, std::string* error);
    bool (*addFrame)(ClipWriter* clip, const std::uint32_t* pixels, std::string* error);
    int (*framesAdded)(const ClipWriter* clip);
    bool (*finish)(ClipWriter* clip, std::string* error, const ClipProgress& progress);
    void (*abandon)(ClipWriter* clip);
};

// The module's one exported symbol.
extern "C" const ClipEncoderCalls* VeldrakeClipEncoder();
