// Turning DWARF type DIEs into DebugType records (inside ReadDebugInfo).
#ifndef VELDRAKE_LAB_DEBUG_DWARF_TYPES_H
#define VELDRAKE_LAB_DEBUG_DWARF_TYPES_H

#include <elfutils/libdw.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lab/debug/debug_types.h"

// The namespaces and classes around each named DIE, "quorvane::Pool::",
// recorded while walking the compile units (libdw has no parent links).
// A few hundred distinct scopes serve tens of thousands of DIEs: each is
// kept once and the DIEs hold its number.
struct DwarfScopes {
    std::vector<std::string> names;
    std::unordered_map<Dwarf_Off, std::uint32_t> byDie;
};

// The scope recorded for the DIE at `offset`, or `fallback`.
const std::string& DwarfScopeOf(const DwarfScopes& scopes, Dwarf_Off offset, const std::string& fallback);

struct DwarfTypeTable {
    std::vector<DebugType>* types = nullptr;
    const DwarfScopes* scopes = nullptr;
    std::unordered_map<Dwarf_Off, int> byDie;  // type DIEs converted so far
    std::vector<int> declarationsOnly;         // records whose DIE only declares them
};

// The DIE that declares what `die` defines: an inlined or concrete
// instance's abstract origin, an out-of-class definition's in-class
// declaration, followed a few hops; the DIE itself when it has neither.
Dwarf_Die DwarfDeclarationOf(Dwarf_Die* die);

// The type a DIE's DW_AT_type names (through its declaration or abstract
// origin); void when it has none.
int DwarfTypeOf(DwarfTypeTable* table, Dwarf_Die* die);

// The record for one type DIE, converting what it refers to as needed.
int ConvertDwarfType(DwarfTypeTable* table, Dwarf_Die* typeDie);

// Points what refers to a struct known here only by its declaration at its
// definition from another compile unit, where one was converted.
void CompleteDwarfDeclarations(DwarfTypeTable* table);

#endif
