// The stretch of a session a clip holds: in and out marks set on the
// timeline (keys I and O, or a drag with Shift), the frames they stand for
// in the recording as it is now, and the name the clip's file gets.
#pragma once

#include <string>

#include "lab/media/clip_writer.h"

// Frames as the lab counts them: frame N is the fight after N frames run,
// frame 0 the fight before the first.
struct ClipRange {
    int in = -1;   // -1: not set
    int out = -1;
};

// Both frames are in the clip.
struct ClipFrames {
    int first;
    int last;
};

void SetClipIn(ClipRange* range, int frame);
void SetClipOut(ClipRange* range, int frame);
void ClearClipRange(ClipRange* range);

// The frames of the clip in a session of `recorded` frames: the marks in
// order (an out mark set before the in mark is taken as the range between
// them), each cut to the recording, which may have lost frames since (live
// input drops the recorded future); a missing in mark is frame 0, a missing
// out mark the last recorded frame.
ClipFrames ResolveClipRange(const ClipRange& range, int recorded);

int ClipFrameCount(ClipFrames frames);

const char* ClipExtension(ClipFormat format);  // "mp4", "webm", "gif"

// "<folder>/<boss name>-frames<first>-<last>[-layer].<ext>": the frames
// and whether the lab's layer is drawn into the clip, so two exports of one
// stretch, with and without it, never overwrite each other. The boss name
// is the file name up to its first dot, as screenshots name it.
std::string ClipPath(const std::string& folder, const std::string& bossPath, ClipFrames frames, bool layer,
                     ClipFormat format);
