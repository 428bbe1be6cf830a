// The types of a boss's variables as the Watch reads them: sizes, offsets,
// names to show. Made from the DWARF once, so reading a value needs no libdw.
#ifndef VELDRAKE_LAB_DEBUG_DEBUG_TYPES_H
#define VELDRAKE_LAB_DEBUG_DEBUG_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

enum class DebugTypeKind : std::uint8_t {
    kUnsupported,  // shown by its name; its value reads as "unreadable"
    kVoid,
    kAlias,        // typedef, const, volatile: `target` is what it names
    kSigned,
    kUnsigned,
    kBool,
    kChar,         // char, signed char, unsigned char
    kFloat,        // float, double, long double
    kEnum,
    kPointer,      // `target` is the pointee (-1: void)
    kReference,    // lvalue or rvalue; stored as a pointer
    kArray,        // `count` elements of `target`; count 0 when unknown
    kRecord,       // struct, class or union
    kFunction,     // only ever pointed to
};

struct DebugField {
    std::string name;          // "" for an anonymous struct or union member
    std::uint64_t offset = 0;  // bytes from the start of the record
    int type = -1;
    // A bit-field: bitSize bits starting bitOffset bits above `offset`
    // (little-endian). bitSize 0 for ordinary fields.
    std::uint16_t bitOffset = 0;
    std::uint16_t bitSize = 0;
    bool isBase = false;       // a base class subobject
};

struct DebugEnumerator {
    std::string name;
    std::int64_t value = 0;
};

struct DebugType {
    DebugTypeKind kind = DebugTypeKind::kUnsupported;
    std::string name;          // as shown: "int", "const float", "quorvane::Phase", "Shot*", "int[8]"
    std::uint64_t size = 0;    // bytes; 0 when unknown (incomplete types)
    int target = -1;
    std::uint64_t count = 0;   // Array only
    bool isSigned = false;     // Enum and Char: how the values are stored
    std::vector<DebugField> fields;            // Record, in declaration order, bases first
    std::vector<DebugEnumerator> enumerators;  // Enum
};

// The type's name as shown; "void" for -1 (what a void* points to).
const std::string& DebugTypeName(const std::vector<DebugType>& types, int type);

// The type with typedefs, const and volatile taken off; -1 stays -1.
int ResolvedType(const std::vector<DebugType>& types, int type);

#endif
