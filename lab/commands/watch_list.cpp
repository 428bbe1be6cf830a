#include "lab/commands/watch_list.h"

#include <cmath>
#include <cstdio>

#include "lab/debug/memory_reader.h"
#include "lab/session/host_session.h"

std::vector<std::string> SplitWatchNames(const std::vector<std::string>& options) {
    std::vector<std::string> names;
    for (const std::string& option : options) {
        std::size_t start = 0;
        for (;;) {
            // A comma inside brackets or parentheses belongs to the name
            // ("Tick(int, int)::calls").
            int depth = 0;
            std::size_t end = start;
            while (end < option.size() && !(option[end] == ',' && depth == 0)) {
                if (option[end] == '(' || option[end] == '[') ++depth;
                if (option[end] == ')' || option[end] == ']') --depth;
                ++end;
            }
            std::string name = option.substr(start, end - start);
            while (!name.empty() && name.front() == ' ') name.erase(name.begin());
            while (!name.empty() && name.back() == ' ') name.pop_back();
            if (!name.empty()) names.push_back(name);
            if (end >= option.size()) break;
            start = end + 1;
        }
    }
    return names;
}

bool PrepareWatchList(const HostSession* session, const std::vector<std::string>& names, bool perFrame,
                      WatchList* list, std::string* error) {
    *list = WatchList{};
    if (!ReadDebugInfo(HostSessionBossFd(session), &list->info, error)) return false;
    if (!list->info.hasDebugInfo) {
        *error = HostSessionBossPath(session) + ": " + kNoDebugInfoNotice;
        return false;
    }
    for (const std::string& name : names) {
        WatchPath path;
        std::string why;
        if (!CompileWatch(list->info, name, &path, &why)) {
            *error = "--watch " + name + ": " + why;
            return false;
        }
        if (perFrame) {
            WatchSlot slot;
            if (!MakeWatchSlot(list->info, path, &slot, &why)) {
                *error = "--watch-csv holds numbers: " + why;
                return false;
            }
            list->slots.push_back(slot);
        }
        list->names.push_back(name);
        list->paths.push_back(path);
    }
    return true;
}

std::vector<WatchValue> ReadWatchList(const HostSession* session, const WatchList& list) {
    std::vector<WatchValue> values;
    if (HostSessionPid(session) <= 0) {
        values.assign(list.paths.size(), WatchValue{false, kUnreadable, false, 0});
        return values;
    }
    ReadWatches(list.info, list.paths, HostSessionWatchBases(session), ProcessMemoryReader(HostSessionPid(session)),
                &values);
    return values;
}

nlohmann::json WatchJson(const WatchList& list, const std::vector<WatchValue>& values) {
    nlohmann::json out = nlohmann::json::object();
    for (std::size_t i = 0; i < list.names.size() && i < values.size(); ++i) {
        const WatchValue& v = values[i];
        if (!v.readable) {
            out[list.names[i]] = nullptr;
        } else if (v.integer) {
            // Exactly: a 64-bit counter is past what a double holds.
            if (v.isSigned) {
                out[list.names[i]] = static_cast<std::int64_t>(v.bits);
            } else {
                out[list.names[i]] = v.bits;
            }
        } else if (v.numeric && std::isfinite(v.number)) {
            out[list.names[i]] = v.number;
        } else {
            out[list.names[i]] = v.text;
        }
    }
    return out;
}

bool WatchCsv::Open(const std::string& path, const std::vector<std::string>& names, std::string* error) {
    path_ = path;
    temp_ = path + ".tmp";
    file_ = std::fopen(temp_.c_str(), "w");
    if (file_ == nullptr) {
        *error = path + ": cannot write the watch file";
        return false;
    }
    std::fputs("frame", file_);
    for (const std::string& name : names) {
        // A name with a comma or a quote is quoted, as CSV readers expect.
        if (name.find_first_of(",\"") == std::string::npos) {
            std::fprintf(file_, ",%s", name.c_str());
        } else {
            std::string quoted;
            for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            std::fprintf(file_, ",\"%s\"", quoted.c_str());
        }
    }
    std::fputc('\n', file_);
    return true;
}

void WatchCsv::Add(int frame, const double* values, int count) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%d", frame);
    for (int i = 0; i < count; ++i) {
        if (std::isnan(values[i])) {
            std::fputc(',', file_);
        } else {
            std::fprintf(file_, ",%.17g", values[i]);
        }
    }
    std::fputc('\n', file_);
}

bool WatchCsv::Finish(std::string* error) {
    if (file_ == nullptr) return true;
    const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
        std::remove(temp_.c_str());
        *error = path_ + ": cannot write the watch file";
        return false;
    }
    return true;
}

WatchCsv::~WatchCsv() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(temp_.c_str());
    }
}
