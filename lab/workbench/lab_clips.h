// Clips and the heat layer on the window's controller: what the keys, the
// Files tab and the timeline ask for, and what each pass looks after (an
// export that ended, a heat picture to gather).
#pragma once

#include <string>

#include "lab/media/clip_writer.h"
#include "lab/workbench/lab_controller.h"

// What the Files tab holds for an export.
struct ClipChoice {
    std::string folder;  // the screenshot folder: clips go beside the screenshots
    ClipFormat format = ClipFormat::kMp4;
    int scale = 1;
};

// Whether a clip exported now carries the lab's layer: the layer is shown
// with its hit boxes in colour.
bool LabClipLayer(const LabController* lab);

// The clip's file for the range as it stands.
std::string LabClipPath(const LabController* lab, const ClipChoice& choice);

// Exports the range (the whole recording when no mark is set) in the
// background. Needs the session idle and no export under way; false with
// the notice saying why otherwise.
bool StartLabClipExport(LabController* lab, const ClipChoice& choice);
bool LabExporting(const LabController* lab);
void CancelLabClipExport(LabController* lab);
// Each pass: an export that has ended is taken in, with a notice of how.
void PollLabClipExport(LabController* lab);
// Waits for the export under way to end and takes it in (the tests; the
// window polls instead).
void WaitLabClipExport(LabController* lab);

// Each pass: the heat layer's picture is kept up with the session while it
// is shown (see heat_layer.h).
void UpdateLabHeatLayer(LabController* lab, double nowSeconds);
bool LabHeatShown(const LabController* lab);
