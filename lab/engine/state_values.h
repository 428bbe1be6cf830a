// The state of the records at one frame, as plain 32-bit values, and the
// hashes of it that a recording keeps. Only the records' number fields go in:
// pointers (image slots, the shot arrays) differ from run to run and say
// nothing about behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Simulation;

// The four groups, in the order they are stored and hashed.
// (A difference is told boss first: kGroupReportOrder.)
enum StateGroup : int {
    kGroupPlayer = 0,
    kGroupPlayerShots = 1,
    kGroupBoss = 2,
    kGroupBossShots = 3,
    kStateGroupCount = 4,
};
const char* StateGroupName(int group);

// The order differences are told in: what the boss did first, since a
// change in a boss is what an author looks for, and the player's records
// often differ only because the boss's shots pushed it about.
inline constexpr int kGroupReportOrder[kStateGroupCount] = {kGroupBoss, kGroupBossShots, kGroupPlayer,
                                                         kGroupPlayerShots};

// Fields of one character record: x, y, width, height, hitWidth, hitHeight,
// active, param, shotCount. Of one shot: the same eight, then param2.
constexpr int kCharacterFields = 9;
constexpr int kShotFields = 9;

// Player: 9 values. Shots: the count, then 9 values a shot. A shot group
// whose array is null counts as no shots.
struct StateValues {
    std::vector<std::int32_t> groups[kStateGroupCount];
};

struct StateHashes {
    std::uint64_t group[kStateGroupCount];
};
inline bool operator==(const StateHashes& a, const StateHashes& b) {
    for (int g = 0; g < kStateGroupCount; ++g) {
        if (a.group[g] != b.group[g]) return false;
    }
    return true;
}

// Fills `state` from the records. Reuses its vectors' capacity, so taking
// the values of a running fight allocates only when the shot counts grow.
void TakeStateValues(const Simulation* simulation, StateValues* state);

// Fills `state` from the four groups laid out one after another, with
// the given number of values each (as a plug-in host sends them).
void StateValuesFromWire(const std::int32_t groupSizes[kStateGroupCount], const std::int32_t* values,
                         StateValues* state);

// XXH64 of each group's values as little-endian bytes.
StateHashes HashStateValues(const StateValues& state);

// Every value that differs between two takes of a group's values, in the
// group's order, each told as "boss shot 17 x: recorded 120000, now 121000"
// (shot counts that differ first, then the shots both have): at most
// `limit` of them, and the whole count in *total.
std::vector<std::string> ListDifferences(int group, const std::vector<std::int32_t>& recorded,
                                         const std::vector<std::int32_t>& now, std::size_t limit,
                                         std::size_t* total);

// The first value that differs between two takes of a group's values, told as
// "boss shot 17 x: recorded 120000, now 121000". Empty when they are equal.
std::string DescribeFirstDifference(int group, const std::vector<std::int32_t>& recorded,
                                    const std::vector<std::int32_t>& now);
