// The INI reader and writer. The file is read whole into memory and split into
// lines; a write splices the new text into that copy and swaps the result in
// whole (kit/file_replace.h), so readers only ever see the old file or the
// new one. Files are bytes: nothing is translated on any platform, so a file
// with CRLF endings keeps them and every other byte as it was.
//
// Format choices:
// - Lines end in LF, CRLF or a lone CR (old Mac files); the ending is not part
//   of the line. A write keeps the ending the file already uses.
// - A UTF-8 byte-order mark at the very start is read as if it were absent and
//   is kept on write, as editors that add one expect.
// - A settings file is a handful of lines: anything larger than
//   kProfileMaxBytes is neither read nor written.
// - "[name]" (blanks allowed before '[') opens a section; the name runs to the
//   last ']' on the line and is trimmed. A '[' line without ']' opens nothing.
// - A line whose first non-blank character is ';' or '#' is a comment.
// - "key=value" splits at the first '='; key and value are trimmed. A line
//   without '=' holds no key. Lines before the first section are in none.
// - Names match without regard to ASCII case. When a section or a key appears
//   more than once, the first one is the one read and written.
#include "app/profile.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "kit/file_read.h"
#include "kit/file_replace.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Where the lines begin: after the byte-order mark, when there is one.
size_t BodyStart(const std::string& text) { return text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// [begin, end) of `text` without its blanks at either side.
void Trim(const std::string& text, size_t& begin, size_t& end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
}

struct Line {
    size_t begin;       // first byte
    size_t contentEnd;  // before the line ending
    size_t end;         // after the line ending
};

// The length of the line ending at `at` ("\r\n" is one ending), 0 if none.
size_t EndingAt(const std::string& text, size_t at) {
    if (at >= text.size()) return 0;
    if (text[at] == '\n') return 1;
    if (text[at] != '\r') return 0;
    return (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
}

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    size_t pos = BodyStart(text);
    while (pos < text.size()) {
        size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string::npos) brk = text.size();
        lines.push_back({pos, brk, brk + EndingAt(text, brk)});
        pos = lines.back().end;
    }
    return lines;
}

// The ending of the file's first line, for the lines a write adds; LF for a
// file that has none yet.
std::string_view FileLineEnding(const std::string& text) {
    size_t brk = text.find_first_of("\r\n", BodyStart(text));
    if (brk == std::string::npos) return "\n";
    return std::string_view(text).substr(brk, EndingAt(text, brk));
}

bool EndsInLineEnding(const std::string& text) {
    return text.size() > BodyStart(text) && (text.back() == '\n' || text.back() == '\r');
}

// What a line is, and where its name and value lie.
struct LineKind {
    enum { Other, Header, Key } kind = Other;
    size_t nameBegin = 0, nameEnd = 0;    // section name or key, trimmed
    size_t valueBegin = 0, valueEnd = 0;  // key lines only, trimmed
};

LineKind Classify(const std::string& text, const Line& line) {
    LineKind k;
    size_t first = line.begin;
    while (first < line.contentEnd && IsBlank(text[first])) ++first;
    if (first == line.contentEnd) return k;
    char c = text[first];
    if (c == ';' || c == '#') return k;
    if (c == '[') {
        size_t close = line.contentEnd;
        while (close > first + 1 && text[close - 1] != ']') --close;
        if (close == first + 1) return k;  // no ']' after the '['
        k.kind = LineKind::Header;
        k.nameBegin = first + 1;
        k.nameEnd = close - 1;
        Trim(text, k.nameBegin, k.nameEnd);
        return k;
    }
    size_t eq = first;
    while (eq < line.contentEnd && text[eq] != '=') ++eq;
    if (eq == line.contentEnd) return k;
    k.kind = LineKind::Key;
    k.nameBegin = first;
    k.nameEnd = eq;
    Trim(text, k.nameBegin, k.nameEnd);
    k.valueBegin = eq + 1;
    k.valueEnd = line.contentEnd;
    Trim(text, k.valueBegin, k.valueEnd);
    if (k.valueBegin == k.valueEnd) k.valueBegin = k.valueEnd = line.contentEnd;
    return k;
}

struct Found {
    bool section = false;
    bool key = false;
    size_t valueBegin = 0, valueEnd = 0;  // the key's value in the text
    size_t tailLine = 0;                   // the section's last non-blank line
};

Found Locate(const std::string& text, const std::vector<Line>& lines, std::string_view section,
             std::string_view key) {
    Found f;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineKind k = Classify(text, lines[i]);
        if (k.kind == LineKind::Header) {
            if (f.section) break;  // the first section of that name is the one
            std::string_view name(text.data() + k.nameBegin, k.nameEnd - k.nameBegin);
            if (SameName(name, section)) {
                f.section = true;
                f.tailLine = i;
            }
            continue;
        }
        if (!f.section) continue;
        size_t b = lines[i].begin, e = lines[i].contentEnd;
        Trim(text, b, e);
        if (b < e) f.tailLine = i;
        if (k.kind == LineKind::Key && !f.key) {
            std::string_view name(text.data() + k.nameBegin, k.nameEnd - k.nameBegin);
            if (SameName(name, key)) {
                f.key = true;
                f.valueBegin = k.valueBegin;
                f.valueEnd = k.valueEnd;
            }
        }
    }
    return f;
}

// Blanks, an optional sign, then decimal digits; whatever follows is ignored.
// Values beyond the int range stop at INT_MAX or INT_MIN. "0x10" is 0: the
// digits end at the 'x'.
int ParseInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = (s[i++] == '-');
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > limit) magnitude = limit;  // stays small, so no overflow
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

enum class ReadResult { Ok, Missing, TooLarge, Failed };

// Reads a regular file whole, at most kProfileMaxBytes of it. Anything else
// at the path (a folder, a device, a pipe) is refused so it can neither block
// nor read forever. `holes` (when given) tells whether the file is sparse:
// rewriting it would allocate every hole.
ReadResult ReadWhole(const std::string& path, std::string& out, bool* holes = nullptr) {
    KitRegularFile file;
    KitFileError why;
    if (!KitOpenRegularFile(path.c_str(), kProfileMaxBytes, &file, &why)) {
        if (why.fault == KitFileFault::kMissing) return ReadResult::Missing;
        return why.fault == KitFileFault::kTooLarge ? ReadResult::TooLarge : ReadResult::Failed;
    }
    if (holes) *holes = KitFileHasHoles(file);
    std::vector<char> bytes;
    const bool read = KitReadOpenFile(file, &bytes, &why);
    KitCloseFile(&file);
    if (!read) return ReadResult::Failed;
    out.assign(bytes.begin(), bytes.end());
    return ReadResult::Ok;
}

// Names and values that would not read back as written are refused: line
// breaks, an '=' in the key, a key that would read as a comment or a header,
// and names with blanks at either end (the reader trims those away).
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    auto hasBreak = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
    auto padded = [](std::string_view s) { return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back())); };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value)) return false;
    if (padded(section) || padded(key) || key.empty()) return false;
    if (key.find('=') != std::string_view::npos) return false;
    return key[0] != ';' && key[0] != '#' && key[0] != '[';
}

// The value as the reader will see it: without blanks at either end. Writing
// it trimmed means a rewrite of the same value finds exactly the text it
// would write and leaves the file as it was, where a padded value would put
// its padding inside the old padding at every rewrite.
std::string_view TrimmedValue(std::string_view value) {
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return value;
}

// The key's value in the file, trimmed; false when the file (or one too
// large to be a settings file), the section or the key is missing.
bool FindValue(const char* path, const char* section, const char* key, std::string& value) {
    if (!path || !section || !key) return false;
    std::string text;
    if (ReadWhole(path, text) != ReadResult::Ok) return false;
    std::vector<Line> lines = SplitLines(text);
    Found f = Locate(text, lines, section, key);
    if (!f.key) return false;
    value = text.substr(f.valueBegin, f.valueEnd - f.valueBegin);
    return true;
}

}  // namespace

bool ProfileIsTooLarge(const char* path) {
    if (!path) return false;
    KitRegularFile file;
    KitFileError why;
    if (KitOpenRegularFile(path, kProfileMaxBytes, &file, &why)) KitCloseFile(&file);
    return why.fault == KitFileFault::kTooLarge;
}

int ProfileReadInt(const char* path, const char* section, const char* key, int fallback) {
    std::string value;
    if (!FindValue(path, section, key, value)) return fallback;
    return ParseInt(value);
}

int ProfileReadString(const char* path, const char* section, const char* key, const char* fallback,
                      char* out, int outSize) {
    std::string value;
    if (!FindValue(path, section, key, value)) value = fallback ? fallback : "";
    if (!out || outSize <= 0) return static_cast<int>(value.size());
    const size_t kept = std::min(value.size(), static_cast<size_t>(outSize - 1));
    value.copy(out, kept);
    out[kept] = '\0';
    return static_cast<int>(value.size());
}

// A symlink at the path is followed: the file it names is the one replaced,
// and the link stays. A missing file is created with LF line endings; an
// existing file keeps its own (that of its first line) and its byte-order
// mark. A key added to a section goes right after the section's last
// non-blank line, so blank lines that separate it from the next section stay
// after it. A new section goes at the end of the file, with no blank line
// before it.
int ProfileWriteString(const char* path, const char* section, const char* key, const char* rawValue) {
    if (!path || !section || !key || !rawValue || !*path) return -1;
    const std::string_view value = TrimmedValue(rawValue);
    if (!Writable(section, key, value)) return -1;

    KitReplaceTarget target;
    if (!KitFindReplaceTarget(path, &target)) return -1;

    std::string text;
    if (target.exists) {
        // Too large, or sparse: a rewrite would turn the holes into real
        // disk blocks, so such a file is left as it is.
        bool holes = false;
        if (ReadWhole(target.path, text, &holes) != ReadResult::Ok || holes) return -1;
    }

    std::vector<Line> lines = SplitLines(text);
    const std::string eol(FileLineEnding(text));
    std::string keyLine = std::string(key) + "=" + std::string(value) + eol;

    Found f = Locate(text, lines, section, key);
    std::string out;
    if (f.key) {
        if (std::string_view(text).substr(f.valueBegin, f.valueEnd - f.valueBegin) == value) return 0;
        out = text.substr(0, f.valueBegin) + std::string(value) + text.substr(f.valueEnd);
    } else if (f.section) {
        const Line& tail = lines[f.tailLine];
        bool tailEnded = tail.end > tail.contentEnd;
        // A lone CR right before a following LF would read as one CRLF and
        // swallow the blank line that LF ends; end the new line in LF, an
        // ending the file already uses there, instead.
        if (eol == "\r" && tail.end < text.size() && text[tail.end] == '\n') {
            keyLine.back() = '\n';
        }
        out = text.substr(0, tail.end) + (tailEnded ? "" : eol) + keyLine + text.substr(tail.end);
    } else {
        out = text;
        if (out.size() > BodyStart(out) && !EndsInLineEnding(out)) out += eol;
        out += "[" + std::string(section) + "]" + eol + keyLine;
    }
    // Never make a file the next read would refuse.
    if (out.size() > static_cast<size_t>(kProfileMaxBytes)) return -1;
    return KitReplaceFile(target, out) ? 0 : -1;
}
