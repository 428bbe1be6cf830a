// `run --watch` and `--watch-csv`: the boss's own variables, named as the
// lab's Watch tab names them, read at the last frame and, for the CSV, after
// every frame.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/debug/debug_info.h"
#include "lab/debug/watch.h"
#include "lab/debug/watch_slot.h"

struct HostSession;

struct WatchList {
    DebugInfo info;
    std::vector<std::string> names;
    std::vector<WatchPath> paths;
    std::vector<WatchSlot> slots;  // for the CSV: one per name, all numbers
};

// "a,b" and repeated options, as one list of names.
std::vector<std::string> SplitWatchNames(const std::vector<std::string>& options);

// Reads the running build's debug information and compiles the names. With
// `perFrame` every name must be a number (the CSV holds numbers). False with
// one line in *error (no debug information, an unknown name, not a number).
bool PrepareWatchList(const HostSession* session, const std::vector<std::string>& names, bool perFrame,
                      WatchList* list, std::string* error);

// The values at the frame the session's host stands at, as the summary
// and the JSON show them.
std::vector<WatchValue> ReadWatchList(const HostSession* session, const WatchList& list);
nlohmann::json WatchJson(const WatchList& list, const std::vector<WatchValue>& values);

// A CSV of the watches after every frame: "frame,NAME,...", one row a frame,
// an empty cell where a value could not be read. Written to a temporary
// beside the target and renamed when complete.
class WatchCsv {
public:
    bool Open(const std::string& path, const std::vector<std::string>& names, std::string* error);
    void Add(int frame, const double* values, int count);
    bool Finish(std::string* error);
    ~WatchCsv();

private:
    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};
