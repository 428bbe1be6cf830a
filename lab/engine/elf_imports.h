// What a boss plug-in takes from other libraries, and which of those make a
// recording that replays on this machine fail on another: floating-point
// functions whose last bits differ between C library versions, the clock,
// and the C library's random numbers. `check` warns of them.
#pragma once

#include <string>
#include <vector>

// The functions the ELF shared object imports: its undefined dynamic
// symbols, by the names they are bound by (C++ names mangled, no version),
// in the order of its dynamic symbol table. Empty when the bytes are no ELF
// file libelf reads.
std::vector<std::string> ListImportedFunctions(const std::vector<char>& elfBytes);

enum class PortabilityRisk {
    kFloatingPoint,  // sin, cos, exp, pow ...: results differ in the last bits
    kClock,          // the time of day or a steady clock: differs every run
    kRandom,         // rand() and its kin: another sequence on another C library
};

struct PortabilityWarning {
    PortabilityRisk risk;
    std::vector<std::string> functions;  // as imported, in the order met
};

// The imports that put replays across machines at risk, one warning a kind
// of risk that is present, in the order of PortabilityRisk.
std::vector<PortabilityWarning> FindPortabilityRisks(const std::vector<std::string>& imports);

// One line for all the warnings: for each kind its functions, why they are
// a risk and what to use instead. Empty for no warnings.
std::string DescribePortabilityRisks(const std::vector<PortabilityWarning>& warnings);
