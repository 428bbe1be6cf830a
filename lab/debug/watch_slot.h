// A watched number as a plain, fixed-size record: where it lies (a root
// address in the library and offsets through pointers) and how its bytes
// make a number. The plug-in host reads slots itself, every frame, with no
// debug information at hand: for graphs over a whole session, for stops on a
// boss's own state, and for `run --watch-csv`.
#ifndef VELDRAKE_LAB_DEBUG_WATCH_SLOT_H
#define VELDRAKE_LAB_DEBUG_WATCH_SLOT_H

#include <cstdint>
#include <string>

#include "lab/debug/debug_info.h"
#include "lab/debug/memory_reader.h"
#include "lab/debug/watch.h"

enum class WatchSlotEncoding : std::uint8_t {
    kSigned,
    kUnsigned,
    kFloat,  // 4 or 8 bytes
};

constexpr int kWatchSlotMaxOffsets = 8;

struct WatchSlot {
    std::uint64_t rootAddress;  // as WatchPath: in the library file, or a record's table offset
    std::int64_t offsets[kWatchSlotMaxOffsets];  // as WatchPath: the first added, each later one through a pointer
    std::int32_t offsetCount;
    std::uint16_t size;         // bytes of the value: 1, 2, 4 or 8
    std::uint16_t bitOffset;    // a bit-field, as WatchPath
    std::uint16_t bitSize;
    WatchSlotEncoding encoding;
    WatchRoot root;             // what rootAddress is measured from
    std::uint8_t pad[4];
};

// The slot of a compiled watch whose value is a number (integers, bool,
// char, enums, float, double). False with one line in *error for anything
// else, or a path through more than kWatchSlotMaxOffsets pointers.
bool MakeWatchSlot(const DebugInfo& info, const WatchPath& path, WatchSlot* slot, std::string* error);

// Reads `count` slots; values[i] is NaN where the value cannot be read. One
// batch of reads, and one more for each level of pointers.
void ReadWatchSlots(const WatchSlot* slots, int count, const WatchBases& bases, const MemoryReader& reader,
                    double* values);

#endif
