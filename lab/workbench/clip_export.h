// A clip of a stretch of the session, written in the background: a host
// forked from the session's nearest snapshot at or before the
// clip's first frame, runs the session's input on a thread of its own,
// draws each frame of the clip into a scene of its own (never the frame on
// screen) and feeds the clip writer. The window keeps running its session
// meanwhile and reads the progress each pass.
#pragma once

#include <string>

#include "lab/workbench/clip_range.h"

struct HostSession;
struct ClipExport;

struct ClipExportRequest {
    std::string path;    // .mp4, .webm or .gif
    ClipFrames frames;   // within the session's recorded input
    int scale = 1;       // kClipMinScale to kClipMaxScale
    bool layer = false;  // the lab's coloured hit boxes drawn into each frame
};

enum class ClipExportState { kRunning, kDone, kFailed, kCancelled };

enum class ClipExportPhase {
    kReaching,   // running from the snapshot to the clip's first frame
    kFrames,     // drawing and adding the clip's frames
    kFinishing,  // writing what is left (a GIF is encoded only now)
};

struct ClipExportStatus {
    ClipExportState state = ClipExportState::kRunning;
    ClipExportPhase phase = ClipExportPhase::kReaching;
    int done = 0;   // frames of this phase done
    int total = 0;  // of this many
    std::string error;  // kFailed: one line
};

// Forks the host, starts the thread and waits until it has opened the clip,
// so a bad folder or format is said at once, in *error, with nothing left
// behind. Call on the window's thread while the session is idle (no
// operation under way). The thread, the encoder's threads and the fork run
// at a lower priority than the window.
ClipExport* StartClipExport(HostSession* session, const ClipExportRequest& request, std::string* error);

const ClipExportRequest& ClipExportRequestOf(const ClipExport* exporting);
// Where the export is; the error only once it has ended.
ClipExportStatus ClipExportProgress(const ClipExport* exporting);
bool ClipExportEnded(const ClipExport* exporting);

// Asks the export to stop; a cancelled clip leaves no file.
void CancelClipExport(ClipExport* exporting);

// Waits for the thread, ends the fork, frees the export; returns how it
// ended.
ClipExportStatus EndClipExport(ClipExport* exporting);
