#include "lab/commands/difficulty_phases.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lab/commands/lab_exit.h"
#include "lab/commands/session_setup.h"
#include "lab/commands/watch_list.h"

namespace {

nlohmann::json ValueJson(double value) {
    if (std::isnan(value)) return nullptr;
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
        return static_cast<long long>(value);
    }
    return value;
}

// Unreadable after two frames running is no change.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void OnWatches(void* context, int frameIndex, const double* values, int count) {
    auto* seen = static_cast<std::vector<double>*>(context);
    if (count < 1 || frameIndex < 0) return;
    if (static_cast<std::size_t>(frameIndex) >= seen->size()) seen->resize(static_cast<std::size_t>(frameIndex) + 1, NAN);
    (*seen)[static_cast<std::size_t>(frameIndex)] = values[0];
}

}  // namespace

bool PhasesFromFrames(std::vector<int> starts, int total, std::vector<PhaseSpan>* phases, std::string* error) {
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    phases->clear();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] < 0 || starts[i] >= total) {
            *error = "--phase-frames " + std::to_string(starts[i]) + ": a phase starts from a frame 0 to " +
                     std::to_string(total - 1) + " of the " + std::to_string(total) + " frames";
            return false;
        }
        const int to = i + 1 < starts.size() ? starts[i + 1] : total;
        phases->push_back(PhaseSpan{starts[i], to, nullptr});
    }
    return true;
}

bool PhasesFromWatch(HostSession* session, const std::string& name, const std::vector<std::uint8_t>& input,
                     std::vector<PhaseSpan>* phases, int* status) {
    WatchList list;
    std::string error;
    if (!PrepareWatchList(session, {name}, true, &list, &error)) {
        // The message names --watch; here the option is --phases.
        if (error.rfind("--watch ", 0) == 0) error = "--phases " + error.substr(std::strlen("--watch "));
        if (error.rfind("--watch-csv holds numbers", 0) == 0) error = "--phases follows a number: " + error.substr(error.find(':') + 2);
        PrintError(error);
        *status = kLabExitBadInput;
        return false;
    }
    std::vector<double> values;
    values.reserve(input.size());
    SetHostSessionInput(session, input);
    HostAdvance advance;
    advance.draw = false;
    advance.watches = list.slots;
    advance.listener.context = &values;
    advance.listener.watches = OnWatches;
    if (!StartHostAdvance(session, static_cast<int>(input.size()), advance) || !FinishHeadless(session, status)) {
        return false;
    }
    values.resize(input.size(), NAN);
    phases->clear();
    const int total = static_cast<int>(input.size());
    int from = 0;
    for (int frame = 2; frame <= total; ++frame) {
        // frame - 1 and frame are the values after those frames (index frame - 1).
        if (Same(values[static_cast<std::size_t>(frame - 1)], values[static_cast<std::size_t>(frame - 2)])) continue;
        phases->push_back(PhaseSpan{from, frame - 1, ValueJson(values[static_cast<std::size_t>(from)])});
        from = frame - 1;
    }
    if (total > 0) phases->push_back(PhaseSpan{from, total, ValueJson(values[static_cast<std::size_t>(from)])});
    return true;
}
