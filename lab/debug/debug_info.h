// A boss plug-in's global and static variables and their types, read once
// from its DWARF (elfutils libdw) into plain records the Watch works from.
//
// What is listed: the plug-in's own variables with a fixed address, namely
// namespace-scope variables (extern or static, anonymous namespaces too),
// static data members and function statics. Not listed: constants (const
// at the top or of an array's elements: they cannot change), thread-locals,
// variables the compiler kept no address for (optimised away), and compiler
// or library internals (std::, __names, artificial ones, anything declared
// in the system's headers).
//
// Names, as the Watch tab shows them and `run --watch` accepts:
//   phase, quorvane::g_state      namespaces spelled out; an anonymous
//                                 namespace is left out ("(anonymous
//                                 namespace)::" is accepted and ignored)
//   Pool::live                    a static data member
//   Sweep()::angle                a function static, the function with its
//   quorvane::Pool::Fire()::n     namespaces and class and empty parentheses
//   Tick(int)::calls              ...with its parameter types when overloads
//                                 of one name each have such a static (the
//                                 full spelling is always accepted too)
//   'enemy.cpp'::count            the source file when one name is still
//                                 left for more than one variable
#ifndef VELDRAKE_LAB_DEBUG_DEBUG_INFO_H
#define VELDRAKE_LAB_DEBUG_DEBUG_INFO_H

#include <cstdint>
#include <string>
#include <vector>

#include "lab/debug/debug_types.h"

constexpr const char* kNoDebugInfoNotice =
    "built without debug information: build with -g (the template's RelWithDebInfo keeps it)";

struct DebugVariable {
    std::string name;      // as listed, unique
    std::string fullName;  // a function static with its parameter types; "" for the others
    int type = -1;         // into DebugInfo::types; DebugTypeName(info.types, type) to show
    std::uint64_t address = 0;  // in the library file's addresses: add the load bias
    std::string file;      // where it is declared, as the compiler recorded it
    int line = 0;
};

// A type the author can name in a cast, "(State*)boss": the plug-in's own
// records, enums, typedefs and the base types, with a pointer to each.
struct DebugNamedType {
    std::string name;  // as the Watch spells it, namespaces written out
    int type = -1;
    int pointer = -1;  // a pointer to it
};

// A variable the debug information declares but gives no place in memory:
// the compiler kept it in registers or dropped it.
struct DebugOptimizedOut {
    std::string name;
    std::string file;
    int line = 0;
};

struct DebugInfo {
    bool hasDebugInfo = false;
    std::vector<DebugType> types;
    std::vector<DebugVariable> variables;  // sorted by name
    std::vector<DebugNamedType> namedTypes;  // sorted by name
    std::vector<DebugOptimizedOut> optimizedOut;
    // The records the bench holds, as the Watch's roots `boss` and `player`
    // show them: the Boss, or the plug-in's own struct that begins with it
    // (its first member or base at offset 0), and the Player. Always
    // present, from the plug-in's header when its debug information lacks
    // them. bossNote says which struct `boss` is and why.
    int bossType = -1;
    int playerType = -1;
    std::string bossNote;
};

// Reads the library open at `fd` (not closed, its offset unused). A library
// without DWARF is no error: hasDebugInfo is false and nothing is listed, and
// the lab shows kNoDebugInfoNotice. False with *error for a file that is not
// an ELF object or whose debug information cannot be read.
bool ReadDebugInfo(int fd, DebugInfo* info, std::string* error);

// The variable listed under `name` or its full name, or null.
const DebugVariable* FindVariable(const DebugInfo& info, const std::string& name);

// The type named so ("State", "quorvane::Phase", "int"), or null.
const DebugNamedType* FindNamedType(const DebugInfo& info, const std::string& name);

// Adds the bench's records (Shot, Player, Boss) where the debug information
// has none of its own, finds the plug-in's struct that begins with a Boss,
// and sets bossType, playerType and bossNote. ReadDebugInfo calls it; a
// DebugInfo made otherwise (no library at hand) may too.
void FindBenchRecords(DebugInfo* info);

#endif
