#include "lab/workbench/lab_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "lab/workbench/autosave.h"

namespace fs = std::filesystem;

namespace {

std::time_t ModifiedTime(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return 0;
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::system_clock::to_time_t(system);
}

bool Entry(LabFileKind kind, const fs::path& path, LabFileEntry* entry) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    *entry = LabFileEntry{kind, path.string(), path.filename().string(), ModifiedTime(path),
                          ec ? -1 : static_cast<long long>(size)};
    return true;
}

std::string Canonical(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

}  // namespace

std::vector<LabFileEntry> ListLabFiles(const std::string& bossPath, const std::vector<std::string>& recent) {
    std::vector<LabFileEntry> files;
    std::set<std::string> listed;
    LabFileEntry entry;
    for (const std::string& path : recent) {
        if (Entry(LabFileKind::kRecent, path, &entry) && listed.insert(Canonical(path)).second) files.push_back(entry);
    }
    const std::vector<std::string> autosaves = ListAutosaves(AutosaveFolder(bossPath), bossPath);
    const std::set<std::string> autosaved(autosaves.begin(), autosaves.end());
    fs::path folder = fs::path(bossPath).parent_path();
    if (folder.empty()) folder = ".";
    std::vector<LabFileEntry> recordings;
    std::error_code ec;
    for (const fs::directory_entry& item : fs::directory_iterator(folder, ec)) {
        const fs::path& path = item.path();
        if (path.extension() != ".vrec" || autosaved.count(path.string()) != 0) continue;
        if (listed.count(Canonical(path)) != 0 || !Entry(LabFileKind::kRecording, path, &entry)) continue;
        recordings.push_back(entry);
    }
    std::sort(recordings.begin(), recordings.end(),
              [](const LabFileEntry& a, const LabFileEntry& b) { return a.name < b.name; });
    files.insert(files.end(), recordings.begin(), recordings.end());
    // The newest autosave first.
    for (auto it = autosaves.rbegin(); it != autosaves.rend(); ++it) {
        if (listed.count(Canonical(*it)) != 0 || !Entry(LabFileKind::kAutosave, *it, &entry)) continue;
        files.push_back(entry);
    }
    return files;
}
