#include "lab/debug/value_format.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

const DebugType* Resolved(const DebugInfo& info, int type) {
    const int resolved = ResolvedType(info.types, type);
    return resolved < 0 ? nullptr : &info.types[resolved];
}

std::uint64_t LoadUnsigned(std::span<const unsigned char> bytes, std::size_t size) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), size);  // x86_64: little-endian, like the host
    return value;
}

std::int64_t LoadSigned(std::span<const unsigned char> bytes, std::size_t size) {
    const std::uint64_t raw = LoadUnsigned(bytes, size);
    const unsigned shift = static_cast<unsigned>(64 - size * 8);
    return static_cast<std::int64_t>(raw << shift) >> shift;
}

template <typename T>
void AppendNumber(std::string* out, T number) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, number);
    out->append(text, result.ptr);
}

void AppendHex(std::string* out, std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    out->append(text);
}

void AppendCharacter(std::string* out, unsigned char c, char quote) {
    switch (c) {
    case '\n': out->append("\\n"); return;
    case '\t': out->append("\\t"); return;
    case '\r': out->append("\\r"); return;
    case '\0': out->append("\\0"); return;
    case '\\': out->append("\\\\"); return;
    default: break;
    }
    if (c == static_cast<unsigned char>(quote)) {
        out->push_back('\\');
        out->push_back(quote);
    } else if (c >= 0x20 && c < 0x7f) {
        out->push_back(static_cast<char>(c));
    } else {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02x", c);
        out->append(text);
    }
}

struct Formatter {
    const DebugInfo& info;
    std::string* out;
    bool numeric = false;
    double number = 0;
    bool integer = false;
    bool isSigned = false;
    std::uint64_t bits = 0;
    bool readable = true;

    bool OverBudget() const { return out->size() > kSummaryLength; }

    // One value; `top` for the watched value itself, whose number is kept.
    void Value(int typeIndex, std::span<const unsigned char> bytes, bool top, int depth) {
        const DebugType* type = Resolved(info, typeIndex);
        if (!type) return Unreadable(top);
        const std::size_t size = type->size;
        const bool whole = size > 0 && bytes.size() >= size;
        switch (type->kind) {
        case DebugTypeKind::kSigned:
        case DebugTypeKind::kUnsigned:
        case DebugTypeKind::kBool:
        case DebugTypeKind::kChar:
        case DebugTypeKind::kEnum:
        case DebugTypeKind::kFloat:
        case DebugTypeKind::kPointer:
        case DebugTypeKind::kReference:
            if (!whole) return Unreadable(top);
            return Scalar(*type, bytes, top);
        case DebugTypeKind::kArray:
            if (depth > 2 || bytes.empty()) return (void)out->append("{...}");
            return Array(*type, bytes, depth);
        case DebugTypeKind::kRecord:
            if (depth > 2 || size == 0) return (void)out->append("{...}");
            out->push_back('{');
            {
                bool first = true;
                Fields(*type, bytes, depth, &first);
            }
            out->push_back('}');
            return;
        default:
            return Unreadable(top);
        }
    }

    void Unreadable(bool top) {
        if (top) readable = false;
        out->append(top ? kUnreadable : "?");
    }

    void Keep(bool top, double value) {
        if (!top) return;
        numeric = true;
        number = value;
    }

    // An integer, kept exactly as well.
    void KeepInteger(bool top, std::uint64_t stored, bool signedValue) {
        if (!top) return;
        numeric = true;
        integer = true;
        isSigned = signedValue;
        bits = stored;
        number = signedValue ? static_cast<double>(static_cast<std::int64_t>(stored)) : static_cast<double>(stored);
    }

    void Scalar(const DebugType& type, std::span<const unsigned char> bytes, bool top) {
        const std::size_t size = type.size;
        switch (type.kind) {
        case DebugTypeKind::kSigned: {
            const std::int64_t value = LoadSigned(bytes, size);
            AppendNumber(out, value);
            return KeepInteger(top, static_cast<std::uint64_t>(value), true);
        }
        case DebugTypeKind::kUnsigned: {
            const std::uint64_t value = LoadUnsigned(bytes, size);
            AppendNumber(out, value);
            return KeepInteger(top, value, false);
        }
        case DebugTypeKind::kBool: {
            const unsigned value = bytes[0];
            if (value <= 1)
                out->append(value ? "true" : "false");
            else
                AppendNumber(out, value);  // not a bool's bit pattern: show what is there
            return Keep(top, value);
        }
        case DebugTypeKind::kChar: {
            const int value = type.isSigned ? static_cast<int>(static_cast<signed char>(bytes[0]))
                                            : static_cast<int>(bytes[0]);
            AppendNumber(out, value);
            if (bytes[0] >= 0x20 && bytes[0] < 0x7f) {
                out->append(" '");
                AppendCharacter(out, bytes[0], '\'');
                out->push_back('\'');
            }
            return Keep(top, value);
        }
        case DebugTypeKind::kEnum: {
            const std::int64_t value = type.isSigned
                                           ? LoadSigned(bytes, size)
                                           : static_cast<std::int64_t>(LoadUnsigned(bytes, size));
            for (const DebugEnumerator& enumerator : type.enumerators) {
                if (enumerator.value != value) continue;
                out->append(enumerator.name).append(" (");
                AppendNumber(out, value);
                out->push_back(')');
                return KeepInteger(top, static_cast<std::uint64_t>(value), true);
            }
            AppendNumber(out, value);
            return KeepInteger(top, static_cast<std::uint64_t>(value), true);
        }
        case DebugTypeKind::kFloat: {
            double value = 0;
            if (size == sizeof(float)) {
                float single;
                std::memcpy(&single, bytes.data(), sizeof single);
                AppendNumber(out, single);
                value = single;
            } else if (size == sizeof(double)) {
                std::memcpy(&value, bytes.data(), sizeof value);
                AppendNumber(out, value);
            } else {
                long double extended;
                std::memcpy(&extended, bytes.data(), sizeof extended);
                AppendNumber(out, extended);
                value = static_cast<double>(extended);
            }
            return Keep(top, value);
        }
        default:  // pointers
            AppendHex(out, LoadUnsigned(bytes, size));
            return;
        }
    }

    void Array(const DebugType& type, std::span<const unsigned char> bytes, int depth) {
        const DebugType* element = Resolved(info, type.target);
        const std::size_t elementSize = element ? element->size : 0;
        if (elementSize == 0) return (void)out->append("{...}");
        const std::size_t available = std::min<std::size_t>(bytes.size(), type.size) / elementSize;
        if (element->kind == DebugTypeKind::kChar) {
            // A character array as the string it holds, up to its first NUL.
            out->push_back('"');
            std::size_t i = 0;
            for (; i < available && bytes[i] != 0 && !OverBudget(); ++i) AppendCharacter(out, bytes[i], '"');
            out->push_back('"');
            if (i < available && bytes[i] != 0) out->append("...");
            return;
        }
        out->push_back('{');
        for (std::size_t i = 0; i < available; ++i) {
            if (i) out->append(", ");
            if (OverBudget()) {
                out->append("...");
                break;
            }
            Value(type.target, bytes.subspan(i * elementSize, elementSize), false, depth + 1);
        }
        if (available < type.count && !OverBudget()) out->append(available ? ", ..." : "...");
        out->push_back('}');
    }

    // The fields of a record, "a = 1, b = 2"; bases' and anonymous members'
    // fields in line. *first: nothing written yet. Returns whether the budget
    // ran out.
    bool Fields(const DebugType& type, std::span<const unsigned char> bytes, int depth, bool* first) {
        for (const DebugField& field : type.fields) {
            const DebugType* fieldType = Resolved(info, field.type);
            if ((field.isBase || field.name.empty()) && fieldType &&
                fieldType->kind == DebugTypeKind::kRecord) {
                if (field.offset > bytes.size()) break;
                if (Fields(*fieldType, bytes.subspan(field.offset), depth, first)) return true;
                continue;
            }
            if (field.name.empty()) continue;
            if (!*first) out->append(", ");
            *first = false;
            if (OverBudget()) {
                out->append("...");
                return true;
            }
            out->append(field.name).append(" = ");
            if (field.offset >= bytes.size()) {
                out->append("...");
                return true;
            }
            if (field.bitSize != 0) {
                BitField(field, bytes.subspan(field.offset));
            } else {
                Value(field.type, bytes.subspan(field.offset), false, depth + 1);
            }
        }
        return false;
    }

    void BitField(const DebugField& field, std::span<const unsigned char> bytes) {
        unsigned char widened[8];
        if (!ExtractBits(info, field.type, field.bitOffset, field.bitSize, bytes, widened))
            return Unreadable(false);
        Value(field.type, widened, false, 3);
    }

    // A bit-field's value, sign-extended when its type is signed, as the
    // bytes of its whole type.
    static bool ExtractBits(const DebugInfo& info, int typeIndex, unsigned bitOffset, unsigned bitSize,
                            std::span<const unsigned char> bytes, unsigned char widened[8]) {
        const DebugType* type = Resolved(info, typeIndex);
        const std::size_t needed = (bitOffset + bitSize + 7) / 8;
        if (!type || type->size > 8 || bitSize > 64 || bytes.size() < needed) return false;
        unsigned __int128 raw = 0;
        for (std::size_t i = 0; i < needed; ++i) raw |= static_cast<unsigned __int128>(bytes[i]) << (8 * i);
        std::uint64_t value = static_cast<std::uint64_t>(raw >> bitOffset);
        if (bitSize < 64) value &= (std::uint64_t{1} << bitSize) - 1;
        const bool isSigned = type->kind == DebugTypeKind::kSigned ||
                              ((type->kind == DebugTypeKind::kEnum || type->kind == DebugTypeKind::kChar) &&
                               type->isSigned);
        if (isSigned && bitSize < 64 && (value >> (bitSize - 1)) & 1) value |= ~std::uint64_t{0} << bitSize;
        std::memcpy(widened, &value, 8);
        return true;
    }
};

}  // namespace

std::size_t ValueReadSize(const DebugInfo& info, int type, std::uint16_t bitOffset,
                          std::uint16_t bitSize) {
    if (bitSize != 0) return (bitOffset + bitSize + 7u) / 8u;
    const DebugType* resolved = Resolved(info, type);
    if (!resolved) return 0;
    switch (resolved->kind) {
    case DebugTypeKind::kUnsupported:
    case DebugTypeKind::kVoid:
    case DebugTypeKind::kFunction:
        return 0;
    default:
        return std::min<std::size_t>(resolved->size, kValueReadLimit);
    }
}

void FormatValue(const DebugInfo& info, int type, std::uint16_t bitOffset, std::uint16_t bitSize,
                 std::span<const unsigned char> bytes, WatchValue* value) {
    value->text.clear();
    Formatter formatter{info, &value->text};
    if (bitSize != 0) {
        unsigned char widened[8];
        if (Formatter::ExtractBits(info, type, bitOffset, bitSize, bytes, widened))
            formatter.Value(type, widened, true, 0);
        else
            formatter.Unreadable(true);
    } else {
        formatter.Value(type, bytes, true, 0);
    }
    value->readable = formatter.readable;
    value->numeric = formatter.readable && formatter.numeric;
    value->number = value->numeric ? formatter.number : 0;
    value->integer = value->numeric && formatter.integer;
    value->isSigned = formatter.isSigned;
    value->bits = value->integer ? formatter.bits : 0;
}
