// Watch expressions over a boss's variables: compiled once against its
// debug information, then read every frame through a MemoryReader.
//
// An expression starts at a root: a listed variable name (see debug_info.h),
// or `boss` or `player`, the records the bench holds (the boss typed as the
// plug-in's own struct when one begins with the Boss, see DebugInfo). Then
// any of  .field  ->field  [index] , e.g. `pool.shots[3].x`, `g_boss->param`,
// `boss.phase`. Fields of base classes and of anonymous struct/union
// members are reached directly by their names; `.` also goes through a
// pointer (and `->` on `boss` and `player`, which the plug-in knows as
// pointers); references are followed wherever they occur. A cast to a type
// the debug information names, `(State*)boss`, `(State*)g_ptr`, reads the
// same address as that type; `*p` follows a pointer; parentheses group.
//
// Values understood: integers of 1 to 8 bytes, bool, char, float, double,
// long double, enums ("Frenzy (2)"), pointers (their address in hex, and
// followed by -> and []), arrays ("{1, 2, ...}", char arrays as strings),
// structs, classes and unions ("{x = 1, y = 2}", with base classes,
// anonymous members and bit-fields), typedefs, const, volatile, references.
// Read as "unreadable": 128-bit integers and floats, complex numbers,
// pointers to members, functions, and any value at an address that cannot be
// read. Not expressions: arithmetic, calls, virtual bases.
//
// A condition (for stops) is an expression followed by a comparison with a
// number, `g_state->phase > 1` (==, !=, <, <=, >, >=), or by `changes`.
#ifndef VELDRAKE_LAB_DEBUG_WATCH_H
#define VELDRAKE_LAB_DEBUG_WATCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "lab/debug/debug_info.h"
#include "lab/debug/memory_reader.h"

// Where a watch's root lies: a variable of the library (its address in the
// file plus the load bias), or one of the bench's records, reached through
// the host's table of their addresses (WatchBases::records).
enum class WatchRoot : std::uint8_t { kLibrary, kRecords };

// What the roots are measured from, in the process read.
struct WatchBases {
    std::uint64_t loadBias = 0;  // where the library was loaded (its link map's l_addr)
    std::uint64_t records = 0;   // the host's {Boss*, Player*}; 0 when unknown
};

// The bench's records as roots: their offsets in the host's table.
constexpr std::uint64_t kWatchBossRecord = 0;
constexpr std::uint64_t kWatchPlayerRecord = 8;

struct WatchPath {
    std::string expression;  // as compiled, the root in its listed spelling
    int type = -1;           // the value's type (a reference is already followed)
    WatchRoot root = WatchRoot::kLibrary;
    std::uint64_t rootAddress = 0;  // the variable's address in the library file (a record: its table offset)
    // Added to the root address (plus the load bias), then, for each later
    // entry, to the pointer stored at the address reached so far.
    std::vector<std::int64_t> offsets;
    std::uint16_t bitOffset = 0;  // a bit-field (see DebugField)
    std::uint16_t bitSize = 0;
};

struct WatchValue {
    bool readable = false;
    std::string text;      // as shown: "42", "1.5", "Frenzy (2)", "0x55d0c0a01234",
                           // "{x = 1, y = 2}", "\"quorvane\"", or "unreadable"
    bool numeric = false;  // integers, bool, char, enums, floating point
    double number = 0;     // the value as a number for graphs and stops, when numeric
    // An integer's exact value, which a double cannot hold past 2^53: the
    // bits as stored (sign-extended when `isSigned`).
    bool integer = false;
    bool isSigned = false;
    std::uint64_t bits = 0;
};

struct WatchChild {
    std::string label;  // "x", "[3]"
    WatchPath path;     // its expression compiles to the same path
};

constexpr const char* kUnreadable = "unreadable";

// Compiles `expression`; false with a one-line *error naming what is wrong
// ("no variable named 'phse'", "'count' names 2 variables: 'a.cpp'::count,
// 'b.cpp'::count", "quorvane::State has no field 'tmer'", "index 9 is past
// the end of pool.shots (8 elements)", "g_last is optimized out ...").
bool CompileWatch(const DebugInfo& info, const std::string& expression, WatchPath* path,
                  std::string* error);

// A condition split into its expression and comparison, by the grammar
// CompileWatch reads (so `g_state->phase > 1` is "g_state->phase" > 1),
// without the debug information: a stop is kept as written and compiled
// against each build. False with one line in *error.
enum class WatchCompare : std::int32_t { kChanges, kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };
struct WatchCondition {
    std::string expression;
    WatchCompare compare = WatchCompare::kChanges;
    double value = 0;
};
bool ParseWatchCondition(const std::string& text, WatchCondition* condition, std::string* error);
// "==", "changes", ...
const char* WatchCompareText(WatchCompare compare);

// Reads every watch's value at this moment: one batch of reads for all of
// them, and one more for each level of pointers to follow.
void ReadWatches(const DebugInfo& info, const std::vector<WatchPath>& watches, const WatchBases& bases,
                 const MemoryReader& reader, std::vector<WatchValue>* values);
// The same for watches of library variables only, measured from loadBias.
inline void ReadWatches(const DebugInfo& info, const std::vector<WatchPath>& watches,
                        std::uint64_t loadBias, const MemoryReader& reader,
                        std::vector<WatchValue>* values) {
    ReadWatches(info, watches, WatchBases{loadBias, 0}, reader, values);
}

// The name of the watched value's type, as the Watch tab shows it.
const std::string& WatchTypeName(const DebugInfo& info, const WatchPath& path);

// What expanding a watch in the tree shows: a record's fields (its bases'
// and anonymous members' fields in line), an array's elements, and through
// a pointer to a record, that record's fields. Children [first, first+limit).
std::size_t WatchChildCount(const DebugInfo& info, const WatchPath& path);
std::vector<WatchChild> WatchChildren(const DebugInfo& info, const WatchPath& path,
                                      std::size_t first, std::size_t limit);

#endif
