#include "lab/workbench/lab_watch.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lab/debug/memory_reader.h"
#include "lab/session/host_session.h"

namespace {

// The boss file's path without its extensions: /a/libQuorvane.so -> /a/libQuorvane.
std::string Stem(const std::string& bossPath) {
    const std::size_t slash = bossPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = bossPath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart) dot = bossPath.size();
    return bossPath.substr(0, dot);
}

void Compile(const LabWatch& watch, LabWatchEntry* entry) {
    entry->compiled = false;
    entry->numeric = false;
    entry->error.clear();
    if (!CompileWatch(watch.info, entry->expression, &entry->path, &entry->error)) return;
    entry->compiled = true;
    std::string notNumber;
    entry->numeric = MakeWatchSlot(watch.info, entry->path, &entry->slot, &notNumber);
    if (!entry->numeric) entry->graphed = false;
}

const WatchValue kUnknown{false, "-", false, 0};

}  // namespace

std::string LabWatchFile(const std::string& bossPath) { return Stem(bossPath) + ".watch.json"; }

void LoadLabWatch(LabWatch* watch, const HostSession* session, const std::string& bossPath) {
    watch->file = LabWatchFile(bossPath);
    watch->info = DebugInfo{};
    watch->loaded = true;
    watch->notice.clear();
    std::string error;
    if (!ReadDebugInfo(HostSessionBossFd(session), &watch->info, &error)) {
        watch->notice = "the plug-in's debug information cannot be read: " + error;
        watch->hasDebugInfo = false;
    } else {
        watch->hasDebugInfo = watch->info.hasDebugInfo;
        if (!watch->hasDebugInfo) watch->notice = kNoDebugInfoNotice;
    }
    // The selection: kept from before a reload, or read from its file.
    if (watch->entries.empty()) {
        std::ifstream in(watch->file);
        const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
        if (saved.is_object()) {
            // What this lab does not write itself goes back as it came.
            watch->kept = saved;
            for (const char* own : {"watch", "phase", "stops"}) watch->kept.erase(own);
            if (saved.contains("stops") && saved["stops"].is_array()) watch->stops = saved["stops"];
        }
        if (saved.is_object() && saved.contains("watch") && saved["watch"].is_array()) {
            for (const auto& item : saved["watch"]) {
                if (!item.is_object() || !item.contains("expression") || !item["expression"].is_string()) continue;
                LabWatchEntry entry;
                entry.expression = item["expression"].get<std::string>();
                entry.graphed = item.value("graphed", false);
                watch->entries.push_back(entry);
            }
            const std::string phase = saved.value("phase", std::string());
            for (std::size_t i = 0; i < watch->entries.size(); ++i) {
                if (watch->entries[i].expression == phase) watch->phase = static_cast<int>(i);
            }
        }
    }
    for (LabWatchEntry& entry : watch->entries) {
        Compile(*watch, &entry);
        entry.value = entry.before = kUnknown;
        entry.series.clear();
        entry.known.clear();
    }
    watch->valuesValid = false;
}

bool SaveLabWatch(const LabWatch& watch, std::string* error) {
    nlohmann::json saved = watch.kept.is_object() ? watch.kept : nlohmann::json::object();
    saved["watch"] = nlohmann::json::array();
    for (const LabWatchEntry& entry : watch.entries) {
        saved["watch"].push_back({{"expression", entry.expression}, {"graphed", entry.graphed}});
    }
    if (watch.phase >= 0 && watch.phase < static_cast<int>(watch.entries.size())) {
        saved["phase"] = watch.entries[static_cast<std::size_t>(watch.phase)].expression;
    }
    if (watch.stops.is_array() && !watch.stops.empty()) saved["stops"] = watch.stops;
    const std::string temp = watch.file + ".tmp";
    {
        std::ofstream out(temp);
        out << saved.dump(2) << "\n";
        if (!out) {
            std::remove(temp.c_str());
            *error = watch.file + ": cannot write the watch list";
            return false;
        }
    }
    if (std::rename(temp.c_str(), watch.file.c_str()) != 0) {
        std::remove(temp.c_str());
        *error = watch.file + ": cannot write the watch list";
        return false;
    }
    return true;
}

bool AddLabWatch(LabWatch* watch, const std::string& expression, std::string* error) {
    for (const LabWatchEntry& entry : watch->entries) {
        if (entry.expression == expression) return true;
    }
    LabWatchEntry entry;
    entry.expression = expression;
    Compile(*watch, &entry);
    if (!entry.compiled) {
        *error = entry.error;
        return false;
    }
    entry.value = entry.before = kUnknown;
    watch->entries.push_back(entry);
    watch->valuesValid = false;
    std::string ignored;
    SaveLabWatch(*watch, &ignored);
    return true;
}

void RemoveLabWatch(LabWatch* watch, int index) {
    if (index < 0 || index >= static_cast<int>(watch->entries.size())) return;
    watch->entries.erase(watch->entries.begin() + index);
    if (watch->phase == index) watch->phase = -1;
    if (watch->phase > index) --watch->phase;
    std::string ignored;
    SaveLabWatch(*watch, &ignored);
}

void SetLabWatchGraphed(LabWatch* watch, int index, bool graphed) {
    if (index < 0 || index >= static_cast<int>(watch->entries.size())) return;
    LabWatchEntry& entry = watch->entries[static_cast<std::size_t>(index)];
    entry.graphed = graphed && entry.numeric;
    std::string ignored;
    SaveLabWatch(*watch, &ignored);
}

void SetLabWatchPhase(LabWatch* watch, int index) {
    watch->phase = index >= 0 && index < static_cast<int>(watch->entries.size()) &&
                           watch->entries[static_cast<std::size_t>(index)].numeric
                       ? index
                       : -1;
    std::string ignored;
    SaveLabWatch(*watch, &ignored);
}

void ReadLabWatch(LabWatch* watch, const HostSession* session, bool fresh) {
    std::vector<WatchPath> paths;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < watch->entries.size(); ++i) {
        if (!watch->entries[i].compiled) continue;
        paths.push_back(watch->entries[i].path);
        which.push_back(i);
    }
    std::vector<WatchValue> values;
    const int pid = HostSessionPid(session);
    if (!paths.empty() && pid > 0) {
        ReadWatches(watch->info, paths, HostSessionWatchBases(session), ProcessMemoryReader(pid), &values);
    }
    const bool compare = fresh && watch->valuesValid;
    for (LabWatchEntry& entry : watch->entries) {
        entry.before = entry.value;
        entry.value = kUnknown;
    }
    for (std::size_t k = 0; k < which.size() && k < values.size(); ++k) {
        watch->entries[which[k]].value = values[k];
    }
    for (LabWatchEntry& entry : watch->entries) {
        entry.changed = compare && entry.value.text != entry.before.text;
    }
    watch->valuesValid = pid > 0;
}

void ReadFailedLabWatch(LabWatch* watch, pid_t pid, const WatchBases& bases) {
    std::vector<WatchPath> paths;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < watch->entries.size(); ++i) {
        watch->entries[i].failed = kUnknown;
        if (!watch->entries[i].compiled) continue;
        paths.push_back(watch->entries[i].path);
        which.push_back(i);
    }
    std::vector<WatchValue> values;
    if (!paths.empty()) ReadWatches(watch->info, paths, bases, ProcessMemoryReader(pid), &values);
    for (std::size_t k = 0; k < which.size() && k < values.size(); ++k) watch->entries[which[k]].failed = values[k];
    watch->hasFailureValues = true;
}

void ForgetLabWatchFailure(LabWatch* watch) {
    for (LabWatchEntry& entry : watch->entries) entry.failed = kUnknown;
    watch->hasFailureValues = false;
    watch->failureFrame = -1;
}

void ForgetLabWatchValues(LabWatch* watch) {
    for (LabWatchEntry& entry : watch->entries) {
        entry.before = entry.value = kUnknown;
        entry.changed = false;
    }
    watch->valuesValid = false;
}

void LabWatchSeriesSlots(const LabWatch& watch, std::vector<WatchSlot>* slots, std::vector<int>* entries) {
    slots->clear();
    entries->clear();
    for (std::size_t i = 0; i < watch.entries.size(); ++i) {
        const LabWatchEntry& entry = watch.entries[i];
        if (!entry.numeric || !(entry.graphed || watch.phase == static_cast<int>(i))) continue;
        slots->push_back(entry.slot);
        entries->push_back(static_cast<int>(i));
    }
}

void AddLabWatchSeries(LabWatch* watch, const std::vector<int>& entries, int frame, const double* values) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k] < 0 || entries[k] >= static_cast<int>(watch->entries.size())) continue;
        LabWatchEntry& entry = watch->entries[static_cast<std::size_t>(entries[k])];
        const auto at = static_cast<std::size_t>(frame);
        if (entry.series.size() <= at) {
            entry.series.resize(at + 1, std::numeric_limits<float>::quiet_NaN());
            entry.known.resize(at + 1, 0);
        }
        entry.series[at] = static_cast<float>(values[k]);
        entry.known[at] = 1;
    }
}

void CutLabWatchSeries(LabWatch* watch, int frame) {
    for (LabWatchEntry& entry : watch->entries) {
        if (entry.series.size() > static_cast<std::size_t>(frame) + 1) {
            entry.series.resize(static_cast<std::size_t>(frame) + 1);
            entry.known.resize(static_cast<std::size_t>(frame) + 1);
        }
    }
}

bool LabWatchSeriesIncomplete(const LabWatch& watch, int frames) {
    for (std::size_t i = 0; i < watch.entries.size(); ++i) {
        const LabWatchEntry& entry = watch.entries[i];
        if (!entry.numeric || !(entry.graphed || watch.phase == static_cast<int>(i))) continue;
        if (entry.known.size() < static_cast<std::size_t>(frames) + 1) return true;
        for (int f = 1; f <= frames; ++f) {
            if (entry.known[static_cast<std::size_t>(f)] == 0) return true;
        }
    }
    return false;
}
