// The dodge run from a headless command (`dodge`, `difficulty`): the input
// before it played on the session, the dodge to its answer with a progress
// line and the stop signals, and the answer's path replayed from frame 0 by
// the session itself into a recording, with a frame of it drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lab/dodge/dodge.h"
#include "lab/engine/recording.h"
#include "lab/session/host_session.h"

// A recording of `session`'s boss with nothing in it yet.
Recording DodgeRecording(const HostSession* session, const std::string& bossPath);

// Plays `prefix` from frame 0, keeping its checkpoints in `out`. False with
// *status (the report printed) when it did not.
bool PlayDodgePrefix(HostSession* session, const std::vector<std::uint8_t>& prefix, Recording* out, int* status);

// Runs the dodge from where the session stands to its answer. False with
// *status (the report printed) when it did not answer.
bool RunDodgeHeadless(HostSession* session, const DodgeRequest& request, DodgeAnswer* answer, int* status);

// Plays `prefix` then the answer's path from frame 0, keeping the path's
// checkpoints in `out` (whose input becomes the whole), and the playfield of
// frame `drawFrame` (-1: none) in *playfield, with the picture drawn over it.
// The hits must come where the answer says, or the boss did not repeat
// itself. False with *status (the report printed) when not.
bool ReplayDodgePath(HostSession* session, const std::vector<std::uint8_t>& prefix, const DodgeAnswer& answer,
                     int drawFrame, const DodgePicture& picture, Recording* out, std::vector<std::uint32_t>* playfield,
                     int* status);

// The playfield alone: the panels beside it say nothing about the shots,
// and their frame-rate readout would make two runs' files differ.
constexpr int kPlayfieldPixelsWide = (kPlayfieldRight - kPlayfieldLeft) / 1000;
constexpr int kPlayfieldPixelsHigh = (kPlayfieldBottom - kPlayfieldTop) / 1000;
bool WritePlayfieldPng(const std::string& path, const std::vector<std::uint32_t>& playfield);
