// The settings writer on any file, held to what a rewrite promises: the value
// reads back (through the real reader and through a plain reading), every
// other line stays byte for byte as it was, no second section of the name
// appears, the file keeps its own line endings, writing the same value again
// changes nothing, a refused write leaves the file untouched, and no temporary
// file is left beside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "app/profile.h"
#include "tests/fuzz/ini_names.h"
#include "tests/fuzz/ini_reference.h"
#include "tests/fuzz/scratch_dir.h"

namespace {

const char* const kValues[] = {"0", "1", "2", "-7", "  1  ", "yes", "", "12abc", "\t3",
                               "99999999999", "1 2", "=", "a\nb", "x\r"};
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

// Lines with their endings; the last may have none.
std::vector<std::string> RawLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(text.substr(start, i + 1 - start));
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view Ending(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return line.substr(line.size() - 2);
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) return line.substr(line.size() - 1);
    return {};
}

std::string_view Content(std::string_view line) { return line.substr(0, line.size() - Ending(line).size()); }

// An unchanged line; the file's last line may have gained an ending.
bool SameLine(const std::string& before, const std::string& after, bool lastBefore) {
    if (before == after) return true;
    return lastBefore && Ending(before).empty() && Content(after) == before && !Ending(after).empty();
}

bool IsKeyLine(std::string_view line, std::string_view key) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const char c = line[first];
    if (c == ';' || c == '#' || c == '[') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = line.substr(first, eq - first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    return fuzz::RefSameName(name, key);
}

int CountHeaders(const std::string& text, std::string_view section) {
    int count = 0;
    for (const std::string& line : fuzz::RefLines(text)) {
        const auto name = fuzz::RefHeaderName(line);
        if (name && fuzz::RefSameName(*name, section)) ++count;
    }
    return count;
}

// Everything but the one key line (and a new section header for it) is as it was.
void CheckOnlyTheKeyChanged(const std::string& before, const std::string& after, const fuzz::IniName& name) {
    // A byte-order mark is no part of the first line: it must stay, and the
    // lines are compared without it.
    const std::string_view bom = "\xEF\xBB\xBF";
    const bool marked = std::string_view(before).substr(0, 3) == bom;
    if (marked && std::string_view(after).substr(0, 3) != bom) fuzz::Fail("the write dropped the byte-order mark");
    const std::vector<std::string> old = RawLines(before.substr(marked ? 3 : 0));
    const std::vector<std::string> now = RawLines(after.substr(marked ? 3 : 0));
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() &&
           SameLine(old[prefix], now[prefix], prefix + 1 == old.size())) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           SameLine(old[old.size() - 1 - suffix], now[now.size() - 1 - suffix], suffix == 0)) {
        ++suffix;
    }
    const std::size_t removed = old.size() - prefix - suffix, added = now.size() - prefix - suffix;
    if (removed > 1 || added > 2) fuzz::Fail("the write changed more than the key's line");
    if (removed == 1 && !IsKeyLine(Content(old[prefix]), name.key)) fuzz::Fail("the write changed a line that is not the key's");
    if (added > 0 && !IsKeyLine(Content(now[prefix + added - 1]), name.key)) fuzz::Fail("the write added a line that is not the key's");
    if (added == 2 && !fuzz::RefHeaderName(Content(now[prefix]))) fuzz::Fail("the write added a line that is neither key nor section");
    if (removed == 1 && added >= 1 && Ending(old[prefix]) != Ending(now[prefix + added - 1])) {
        fuzz::Fail("the key's line lost its line ending");
    }

    std::set<std::string_view> endingsBefore, endingsAfter;
    for (const std::string& line : old) if (!Ending(line).empty()) endingsBefore.insert(Ending(line));
    for (const std::string& line : now) if (!Ending(line).empty()) endingsAfter.insert(Ending(line));
    for (std::string_view e : endingsAfter) {
        if (!endingsBefore.empty() && !endingsBefore.count(e)) fuzz::Fail("the write brought in a line ending the file did not use");
    }
    if (CountHeaders(after, name.section) > std::max(1, CountHeaders(before, name.section))) {
        fuzz::Fail("the write added a second section of the same name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fuzz::IniName& name = fuzz::kIniNames[input.ConsumeIntegralInRange<std::size_t>(0, fuzz::kIniNameCount - 1)];
    const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
    const bool fileExists = (choice & 0x80) == 0;
    // A value is a C string: it ends at its first NUL.
    const std::string value = (choice & 0x7F) < kValueCount ? std::string(kValues[choice & 0x7F])
                                                            : input.ConsumeRandomLengthString(24).c_str();
    const std::string before = input.ConsumeRemainingBytesAsString();

    const std::string path = fuzz::ScratchPath("setting.ini");
    unlink(path.c_str());
    if (fileExists) fuzz::WriteFile(path, before);
    const std::vector<std::string> folderBefore = fuzz::ListScratch();

    const int written = ProfileWriteString(path.c_str(), name.section, name.key, value.c_str());
    if (fuzz::ListScratch() != (written == 0 ? std::vector<std::string>{"setting.ini"} : folderBefore)) {
        fuzz::Fail("the write left a file behind or lost the settings file");
    }
    const std::string after = fileExists || written == 0 ? fuzz::ReadFile(path) : std::string();
    if (written != 0) {
        // Plain names and a plain value are always written.
        const bool plain = &name - fuzz::kIniNames < 4 && (value == "0" || value == "1");
        if (plain) fuzz::Fail("a plain write was refused");
        if (after != (fileExists ? before : std::string())) fuzz::Fail("a refused write changed the file");
        return 0;
    }

    const int expected = fuzz::RefParseInt(value);
    if (ProfileReadInt(path.c_str(), name.section, name.key, expected ^ 1) != expected) {
        fuzz::Fail("the value written does not read back");
    }
    if (fuzz::RefReadInt(after, name.section, name.key, expected ^ 1) != expected) {
        fuzz::Fail("the value written does not read back in a plain reading of the file");
    }
    CheckOnlyTheKeyChanged(fileExists ? before : std::string(), after, name);

    if (ProfileWriteString(path.c_str(), name.section, name.key, value.c_str()) != 0) {
        fuzz::Fail("writing the same value again was refused");
    }
    if (fuzz::ReadFile(path) != after) fuzz::Fail("writing the same value again changed the file");
    return 0;
}
