// Video clips of a fight: the bench's 640 by 480 frames, one after another,
// into an MP4 (H.264), a WebM (VP9) or a GIF, scaled up by a whole number
// with nearest-neighbour blocks so single pixels stay sharp.
//
// A clip is written to a temporary file beside the target and renamed over
// it when FinishClip succeeds; a failed or abandoned clip leaves no file.
// Every failure is one line in *error, naming the target; the caller decides
// the exit status.
//
// A writer is used from one thread at a time; it may be a thread of its own
// (the window exports in the background).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct ClipWriter;

enum class ClipFormat { kMp4, kWebm, kGif };

// Nearest-neighbour scale factors a clip accepts: 1 is the frame as drawn.
constexpr int kClipMinScale = 1;
constexpr int kClipMaxScale = 8;

// A frame rate as an exact fraction, frames per second.
struct ClipRate {
    int numerator;
    int denominator;
};

// MP4 and WebM run at the bench's own rate, one frame every 17 ms (1000/17
// a second). GIF counts time in hundredths of a second, and browsers show
// any delay under two hundredths as a tenth of a second, so a GIF shows
// every frame for two hundredths: 50 a second, 85 % of the fight's speed.
ClipRate ClipFrameRate(ClipFormat format);

// The format of a target path, told by its extension (.mp4, .webm, .gif,
// in any case). False with one line in *error for any other.
bool ClipFormatOfPath(const std::string& path, ClipFormat* format, std::string* error);

// The threads a clip is encoded on when not told: the processors this
// process may run on, at most kClipMaxJobs.
constexpr int kClipMaxJobs = 8;
int DefaultClipJobs();

// Opens a clip at `path` (format from the extension) whose frames are
// scaled by `scale` (kClipMinScale to kClipMaxScale), encoded on `jobs`
// threads (1 to kClipMaxJobs; 0 for DefaultClipJobs). A GIF and a WebM come
// out the same byte for byte whatever the number; an MP4 is the same for the
// same number only (x264 decides by its threads). The temporary file is
// made now, so an unwritable folder or a missing encoder is found before
// any frame is drawn. Null with one line in *error.
ClipWriter* OpenClip(const std::string& path, int scale, std::string* error, int jobs = 0);

// Adds one frame: kKitScreenWidth * kKitScreenHeight pixels, row by row,
// 0x00RRGGBB (the top byte is ignored), as KitFramePixels gives them. On
// failure the clip is broken: abandon it.
bool AddClipFrame(ClipWriter* clip, const std::uint32_t* pixels, std::string* error);

int ClipFramesAdded(const ClipWriter* clip);

// MP4 and WebM frames are encoded as they come, and finishing takes a
// moment. A GIF is encoded only when it finishes, once its palette is known:
// that pass reports here, frames done of the total, and returning false
// cancels the clip.
using ClipProgress = std::function<bool(int framesDone, int framesTotal)>;

// Writes what is left and renames the temporary over the target. Releases
// the writer whatever happens; on failure or cancel nothing is left behind.
// A clip with no frames is an error.
bool FinishClip(ClipWriter* clip, std::string* error, const ClipProgress& progress = {});

// Releases the writer and removes its temporary file.
void AbandonClip(ClipWriter* clip);
