#include "tests/fuzz/ini_reference.h"

#include <climits>

namespace fuzz {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

std::vector<std::string> RefLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

bool RefSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> RefHeaderName(std::string_view line) {
    const std::string_view t = Trimmed(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const std::size_t close = t.rfind(']');
    if (close == 0 || close == std::string_view::npos) return std::nullopt;
    return std::string(Trimmed(t.substr(1, close - 1)));
}

std::optional<std::string> RefFindValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    // A UTF-8 byte-order mark at the very start is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool inSection = false;
    for (const std::string& line : RefLines(text)) {
        if (auto name = RefHeaderName(line)) {
            if (inSection) return std::nullopt;  // only the first section of the name counts
            inSection = RefSameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        const std::string_view t = Trimmed(line);
        // Comments, and a '[' line without its ']', hold no key.
        if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') continue;
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos) continue;
        if (RefSameName(Trimmed(t.substr(0, eq)), key)) return std::string(Trimmed(t.substr(eq + 1)));
    }
    return std::nullopt;
}

int RefParseInt(std::string_view value) {
    std::string_view s = value;
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 1LL << 32) n = 1LL << 32;  // far past either end of int, and no overflow
    }
    if (negative) return n >= -static_cast<long long>(INT_MIN) ? INT_MIN : static_cast<int>(-n);
    return n >= INT_MAX ? INT_MAX : static_cast<int>(n);
}

int RefReadInt(std::string_view text, std::string_view section, std::string_view key, int fallback) {
    const auto value = RefFindValue(text, section, key);
    return value ? RefParseInt(*value) : fallback;
}

}  // namespace fuzz
