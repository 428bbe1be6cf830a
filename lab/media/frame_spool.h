// Frames kept on disk while a clip is gathered, for a second pass over
// them: a GIF's palette is known only once every frame has been seen, and
// 30 s of frames is 2 GB in memory. Frames go through one zstd stream whose
// window holds more than a frame, so what the last frame shares with this
// one (the still border, the scrolled background) costs next to nothing:
// the sample boss's frames shrink about 25-fold.
//
// The file is made in a given folder and unlinked at once: nothing is left
// behind, whatever happens to the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FrameSpool;

// Null with the reason in *error. With `jobs` above 1 frames are packed on
// that many threads of zstd's own while the caller goes on; the frames read
// back are the same.
FrameSpool* OpenFrameSpool(const std::string& folder, std::size_t pixelsPerFrame, int jobs, std::string* error);

bool WriteFrameSpool(FrameSpool* spool, const std::uint32_t* pixels, std::string* error);

// Ends writing; reading starts again at the first frame. May be called again
// to read the frames once more.
bool RewindFrameSpool(FrameSpool* spool, std::string* error);

// The next frame, in the order written. False at the end or on a fault.
bool ReadFrameSpool(FrameSpool* spool, std::uint32_t* pixels, std::string* error);

void CloseFrameSpool(FrameSpool* spool);
