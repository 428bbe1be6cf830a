// What `dodge` writes and prints: where its files go, and its answer as
// text or JSON. Everything here depends only on the answer and the options,
// never on the time taken, so two runs print the same bytes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lab/dodge/dodge.h"

// --out, or <boss file name without .so>.dodge.vrec beside the boss (so
// `verify` finds the boss beside the recording).
std::string DodgeRecordingPath(const std::string& bossPath, const std::string& out);
// Beside the recording: its path with .png in place of .vrec (or added).
std::string DodgePicturePath(const std::string& recordingPath);

struct DodgeReport {
    std::string bossPath;
    std::string digest;
    bool fire;
    double budgetSeconds;
    std::string fromPath;      // empty: from frame 0
    std::string recordingPath;
    std::string picturePath;   // empty when none was written
    std::string roomCsvPath;   // empty when none was written
};

// "dodgeable: a path with no hit for frames A–B" or "not dodgeable from
// frame F (proved | not found within the search)" (for the planner: "needs
// a look-ahead of ..."), then the files, the clearance, the room and how
// the answer was reached.
std::string DodgeText(const DodgeAnswer& answer, const DodgeReport& report);
std::string DodgeJson(const DodgeAnswer& answer, const DodgeReport& report);

// The pieces `difficulty` shares.
// "23 frames (0.39 s)".
std::string LookAheadFrames(int frames);
// "8 px", "7.5 px", "64 px or more".
std::string ClearancePixels(const Clearance& clearance);
// "3.1 %".
std::string RoomPercentText(const Room& room, int positions);
// Milli-pixels as pixels: a whole number when whole.
nlohmann::json Pixels(int milli);
// The figures of an answer's path, added to a JSON object: clearance_px,
// clearance_frame, room_least_percent, room_least_frame, room_over and
// shots_in_play.
void AddPathFigures(const DodgeAnswer& answer, nlohmann::json* out);
// Mean and most of the shots in play.
double MeanShots(const std::vector<int>& inPlay);
int MostShots(const std::vector<int>& inPlay);

// Every frame's room: "frame,room_percent,positions,narrowest", the
// narrowest frames (the least room) marked 1. Written to a temporary beside
// the target and renamed when complete.
bool WriteRoomCsv(const std::string& path, const Room& room, std::string* error);
