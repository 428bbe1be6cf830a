#include "lab/workbench/lab_clips.h"

#include <chrono>
#include <thread>

#include "lab/workbench/clip_export.h"
#include "lab/workbench/heat_layer.h"

bool LabClipLayer(const LabController* lab) { return lab->showLayer && lab->colourBoxes; }

std::string LabClipPath(const LabController* lab, const ClipChoice& choice) {
    return ClipPath(choice.folder, lab->bossPath, ResolveClipRange(lab->clipRange, LabRecordedFrames(lab)),
                    LabClipLayer(lab), choice.format);
}

bool LabExporting(const LabController* lab) { return lab->clipExport != nullptr; }

bool StartLabClipExport(LabController* lab, const ClipChoice& choice) {
    if (LabExporting(lab)) {
        SetLabNotice(lab, "a clip is being exported already", true);
        return false;
    }
    if (LabBusy(lab)) {
        SetLabNotice(lab, "the clip waits for the work under way", true);
        return false;
    }
    ClipExportRequest request;
    request.frames = ResolveClipRange(lab->clipRange, LabRecordedFrames(lab));
    request.scale = choice.scale;
    request.layer = LabClipLayer(lab);
    request.path = LabClipPath(lab, choice);
    std::string error;
    lab->clipExport = StartClipExport(lab->session, request, &error);
    if (lab->clipExport == nullptr) {
        SetLabNotice(lab, "clip not written: " + error, true);
        return false;
    }
    SetLabNotice(lab, "exporting " + request.path, false);
    return true;
}

void CancelLabClipExport(LabController* lab) {
    if (lab->clipExport != nullptr) CancelClipExport(lab->clipExport);
}

void PollLabClipExport(LabController* lab) {
    if (lab->clipExport == nullptr || !ClipExportEnded(lab->clipExport)) return;
    const ClipExportRequest request = ClipExportRequestOf(lab->clipExport);
    const ClipExportStatus status = EndClipExport(lab->clipExport);
    lab->clipExport = nullptr;
    switch (status.state) {
        case ClipExportState::kDone:
            SetLabNotice(lab,
                         "clip written to " + request.path + " (" + std::to_string(ClipFrameCount(request.frames)) +
                             " frames)",
                         false);
            break;
        case ClipExportState::kCancelled: SetLabNotice(lab, "clip cancelled; nothing was written", false); break;
        case ClipExportState::kFailed:
        case ClipExportState::kRunning: SetLabNotice(lab, "clip not written: " + status.error, true); break;
    }
}

void WaitLabClipExport(LabController* lab) {
    while (lab->clipExport != nullptr && !ClipExportEnded(lab->clipExport)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PollLabClipExport(lab);
}

bool LabHeatShown(const LabController* lab) { return lab->showLayer && lab->showHeat; }

void UpdateLabHeatLayer(LabController* lab, double nowSeconds) {
    UpdateHeatLayer(lab->heat, lab->session, LabHeatShown(lab) && !LabBusy(lab), nowSeconds);
}
