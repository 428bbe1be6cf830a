#include "lab/engine/printable_name.h"

#include <cstdint>
#include <cstdio>

namespace {

void Escape(std::uint8_t byte, std::string* out) {
    switch (byte) {
        case '\n': *out += "\\n"; return;
        case '\t': *out += "\\t"; return;
        case '\r': *out += "\\r"; return;
        default: break;
    }
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    *out += text;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t SequenceLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[at + i]);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        if (byte < min || byte > max) return 0;
    }
    return length;
}

}  // namespace

std::string PrintableName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? SequenceLength(text, at) : 0;
        // U+0080 to U+009F, the C1 controls, are two bytes C2 80 to C2 9F:
        // some terminals act on them as on ESC sequences.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F;
        if (length == 0 || c1) {
            Escape(byte, &out);
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}
