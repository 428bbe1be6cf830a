#include "lab/debug/watch_slot.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

bool MakeWatchSlot(const DebugInfo& info, const WatchPath& path, WatchSlot* slot, std::string* error) {
    *slot = WatchSlot{};
    const int resolved = ResolvedType(info.types, path.type);
    if (resolved < 0 || resolved >= static_cast<int>(info.types.size())) {
        *error = path.expression + " is not a number";
        return false;
    }
    const DebugType& type = info.types[static_cast<std::size_t>(resolved)];
    switch (type.kind) {
        case DebugTypeKind::kSigned: slot->encoding = WatchSlotEncoding::kSigned; break;
        case DebugTypeKind::kUnsigned:
        case DebugTypeKind::kBool: slot->encoding = WatchSlotEncoding::kUnsigned; break;
        case DebugTypeKind::kChar:
        case DebugTypeKind::kEnum:
            slot->encoding = type.isSigned ? WatchSlotEncoding::kSigned : WatchSlotEncoding::kUnsigned;
            break;
        case DebugTypeKind::kFloat:
            if (type.size != 4 && type.size != 8) {
                *error = path.expression + " is a " + type.name + ", which graphs and stops do not read";
                return false;
            }
            slot->encoding = WatchSlotEncoding::kFloat;
            break;
        default: *error = path.expression + " is a " + type.name + ", not a number"; return false;
    }
    if (type.size == 0 || type.size > 8 || (type.size & (type.size - 1)) != 0) {
        *error = path.expression + " is a " + type.name + " of " + std::to_string(type.size) + " bytes";
        return false;
    }
    if (path.offsets.size() > static_cast<std::size_t>(kWatchSlotMaxOffsets)) {
        *error = path.expression + " goes through too many pointers";
        return false;
    }
    slot->rootAddress = path.rootAddress;
    slot->root = path.root;
    slot->offsetCount = static_cast<std::int32_t>(path.offsets.size());
    for (std::size_t i = 0; i < path.offsets.size(); ++i) slot->offsets[i] = path.offsets[i];
    slot->size = static_cast<std::uint16_t>(type.size);
    slot->bitOffset = path.bitOffset;
    slot->bitSize = path.bitSize;
    return true;
}

namespace {

double Decode(const WatchSlot& slot, const unsigned char* bytes) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, bytes, slot.size);
    if (slot.encoding == WatchSlotEncoding::kFloat) {
        if (slot.size == 4) {
            float f;
            std::memcpy(&f, bytes, 4);
            return f;
        }
        double d;
        std::memcpy(&d, bytes, 8);
        return d;
    }
    unsigned bits = slot.size * 8u;
    if (slot.bitSize > 0) {
        raw >>= slot.bitOffset;
        bits = slot.bitSize;
    }
    if (bits < 64) raw &= (std::uint64_t{1} << bits) - 1;
    if (slot.encoding == WatchSlotEncoding::kSigned && bits < 64 && (raw >> (bits - 1)) != 0) {
        raw |= ~std::uint64_t{0} << bits;  // sign-extend
    }
    return slot.encoding == WatchSlotEncoding::kSigned ? static_cast<double>(static_cast<std::int64_t>(raw))
                                                       : static_cast<double>(raw);
}

}  // namespace

void ReadWatchSlots(const WatchSlot* slots, int count, const WatchBases& bases, const MemoryReader& reader,
                    double* values) {
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    std::vector<std::uint64_t> address(n);
    std::vector<bool> alive(n, true);
    std::vector<std::uint64_t> pointers(n);
    int depth = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool record = slots[i].root == WatchRoot::kRecords;
        const std::uint64_t base = record ? bases.records : bases.loadBias;
        // A record's table not known here: nothing to read.
        if (record && base == 0) alive[i] = false;
        address[i] = base + slots[i].rootAddress + (slots[i].offsetCount > 0 ? static_cast<std::uint64_t>(slots[i].offsets[0]) : 0);
        depth = std::max(depth, slots[i].offsetCount);
    }
    // Each level of pointers is one batch: read the pointers, then step on.
    std::vector<MemoryRead> reads;
    for (int level = 1; level < depth; ++level) {
        reads.clear();
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < n; ++i) {
            if (!alive[i] || slots[i].offsetCount <= level) continue;
            reads.push_back(MemoryRead{address[i], sizeof(std::uint64_t),
                                       reinterpret_cast<unsigned char*>(&pointers[i]), false});
            which.push_back(i);
        }
        if (!reads.empty()) reader(reads);
        for (std::size_t r = 0; r < reads.size(); ++r) {
            const std::size_t i = which[r];
            if (!reads[r].ok) {
                alive[i] = false;
                continue;
            }
            address[i] = pointers[i] + static_cast<std::uint64_t>(slots[i].offsets[level]);
        }
    }
    std::vector<unsigned char> bytes(n * 8);
    reads.clear();
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = std::numeric_limits<double>::quiet_NaN();
        if (!alive[i]) continue;
        reads.push_back(MemoryRead{address[i], slots[i].size, &bytes[i * 8], false});
        which.push_back(i);
    }
    if (!reads.empty()) reader(reads);
    for (std::size_t r = 0; r < reads.size(); ++r) {
        if (reads[r].ok) values[which[r]] = Decode(slots[which[r]], &bytes[which[r] * 8]);
    }
}
