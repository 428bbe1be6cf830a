#include "lab/workbench/lab_dodge.h"

#include <cstdio>
#include <vector>

#include "lab/session/host_session.h"
#include "lab/workbench/lab_controller.h"

namespace {

std::string AnswerText(const DodgeAnswer& answer) {
    std::string text;
    if (answer.dodgeable) {
        text = "dodgeable: a path with no hit for frames " + std::to_string(answer.startFrame + 1) + "-" +
               std::to_string(answer.goalFrame);
    } else {
        text = "not dodgeable from frame " + std::to_string(answer.firstUnavoidableFrame) + " (" +
               (answer.proved ? "proved" : "not found within the search") + ")";
    }
    if (answer.budgetCut) text += "; the time allowed ran out, a longer search may answer otherwise";
    if (answer.dodgeable && answer.clearance.gap >= 0) {
        char clearance[96];
        std::snprintf(clearance, sizeof clearance, "; clearance %.3g px%s", answer.clearance.gap / 1000.0,
                      answer.clearance.frame >= 0 ? (" at frame " + std::to_string(answer.clearance.frame)).c_str()
                                                  : " or more");
        text += clearance;
    }
    if (answer.room.leastFrame >= 0) {
        char room[96];
        std::snprintf(room, sizeof room, "; least room %.1f %% at frame %d",
                      RoomPercent(answer.room, answer.room.least), answer.room.leastFrame);
        text += room;
    }
    return text;
}

}  // namespace

bool StartLabDodge(LabController* lab, int frames) {
    if (LabBusy(lab) || lab->dodge.run != nullptr) return false;
    SetPaused(&lab->time, true);
    EndLabDodge(lab);
    DodgeRequest request;
    request.frames = frames > 0 ? frames : kDodgeWindowFrames;
    std::string error;
    lab->dodge.run = StartDodge(lab->session, request, &error);
    if (lab->dodge.run == nullptr) {
        SetLabNotice(lab, "cannot start the dodge: " + error, true);
        return false;
    }
    return true;
}

void StepLabDodge(LabController* lab, int sliceMs) {
    LabDodge& dodge = lab->dodge;
    if (dodge.run == nullptr) return;
    switch (StepDodge(dodge.run, sliceMs)) {
        case DodgeStatus::kWorking: return;
        case DodgeStatus::kDone:
            dodge.answer = DodgeAnswerOf(dodge.run);
            dodge.answered = true;
            dodge.text = AnswerText(dodge.answer);
            SetLabNotice(lab, dodge.text, false);
            break;
        case DodgeStatus::kFailed:
            SetLabNotice(lab, "the dodge stopped: " + (DodgeFailureOf(dodge.run).kind != HostFailureKind::kNone
                                                           ? DodgeFailureOf(dodge.run).line
                                                           : DodgeErrorOf(dodge.run)),
                         true);
            break;
        case DodgeStatus::kCancelled: SetLabNotice(lab, "the dodge was cancelled", false); break;
    }
    EndDodge(dodge.run);
    dodge.run = nullptr;
}

void CancelLabDodge(LabController* lab) {
    if (lab->dodge.run != nullptr) CancelDodge(lab->dodge.run);
}

void EndLabDodge(LabController* lab) {
    if (lab->dodge.run != nullptr) EndDodge(lab->dodge.run);
    lab->dodge = LabDodge{};
}

bool PlayLabDodgePath(LabController* lab) {
    LabDodge& dodge = lab->dodge;
    if (!dodge.answered || LabBusy(lab)) return false;
    // The session's input up to the start, then the path: what the author
    // would have to play.
    std::vector<std::uint8_t> input = HostSessionInput(lab->session);
    input.resize(static_cast<std::size_t>(dodge.answer.startFrame));
    input.insert(input.end(), dodge.answer.path.begin(), dodge.answer.path.end());
    dodge.showPicture = false;
    return ReplaceLabInput(lab, input, dodge.answer.startFrame, true, "playing the dodge's path");
}

bool LabDodgeRoomAt(const LabDodge& dodge, int frame, float* percent) {
    if (!dodge.answered) return false;
    const Room& room = dodge.answer.room;
    const int i = frame - room.firstFrame;
    if (i < 0 || i >= static_cast<int>(room.positions.size())) return false;
    *percent = static_cast<float>(RoomPercent(room, room.positions[static_cast<std::size_t>(i)]));
    return true;
}

bool LabDodgeRoomTight(const LabDodge& dodge, int frame, float thresholdPercent) {
    float percent = 0;
    return LabDodgeRoomAt(dodge, frame, &percent) && percent < thresholdPercent;
}

bool ShowLabDodgePicture(LabController* lab) {
    LabDodge& dodge = lab->dodge;
    if (!dodge.answered || dodge.answer.dodgeable || LabBusy(lab)) return false;
    // The picture is of the best path's fight: play that path to the frame.
    std::vector<std::uint8_t> input = HostSessionInput(lab->session);
    input.resize(static_cast<std::size_t>(dodge.answer.startFrame));
    input.insert(input.end(), dodge.answer.path.begin(), dodge.answer.path.end());
    dodge.showPicture = true;
    return ReplaceLabInput(lab, input, dodge.answer.firstUnavoidableFrame, false,
                           "the dodge's best path, to frame " + std::to_string(dodge.answer.firstUnavoidableFrame) +
                               " where no path is left");
}
