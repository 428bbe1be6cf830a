// What `dodge` writes and prints: where its files go, and its answer as
// text or JSON. Everything here depends only on the answer and the options,
// never on the time taken, so two runs print the same bytes.
#pragma once

#include <string>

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
};

// "dodgeable: a path with no hit for frames A–B" or "not dodgeable from
// frame F (proved | not found within the search)", then the files and how
// the answer was reached.
std::string DodgeText(const DodgeAnswer& answer, const DodgeReport& report);
std::string DodgeJson(const DodgeAnswer& answer, const DodgeReport& report);
