// Reading watched values: all of them in one batch of reads, then one more
// batch for each level of pointers still to follow.
#include "lab/debug/value_format.h"
#include "lab/debug/watch.h"

namespace {

void MarkUnreadable(WatchValue* value) {
    *value = WatchValue{};
    value->text = kUnreadable;
}

}  // namespace

void ReadWatches(const DebugInfo& info, const std::vector<WatchPath>& watches, const WatchBases& bases,
                 const MemoryReader& reader, std::vector<WatchValue>* values) {
    const std::size_t count = watches.size();
    values->resize(count);
    // Per watch: where it has got to, how many offsets it has used, and where
    // its value's bytes go in one buffer for the whole pass.
    std::vector<std::uint64_t> address(count);
    std::vector<std::size_t> used(count, 1);
    std::vector<std::size_t> valueSize(count);
    std::vector<std::size_t> valueAt(count);
    std::vector<std::uint64_t> pointer(count);
    std::vector<std::size_t> pending;
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const WatchPath& watch = watches[i];
        valueSize[i] = ValueReadSize(info, watch.type, watch.bitOffset, watch.bitSize);
        valueAt[i] = total;
        total += valueSize[i];
        const std::uint64_t base = watch.root == WatchRoot::kRecords ? bases.records : bases.loadBias;
        if (watch.offsets.empty() || valueSize[i] == 0 || (watch.root == WatchRoot::kRecords && base == 0)) {
            MarkUnreadable(&(*values)[i]);
            continue;
        }
        address[i] = base + watch.rootAddress + static_cast<std::uint64_t>(watch.offsets[0]);
        pending.push_back(i);
    }
    std::vector<unsigned char> buffer(total);
    std::vector<MemoryRead> reads;
    while (!pending.empty()) {
        reads.clear();
        for (const std::size_t i : pending) {
            if (used[i] < watches[i].offsets.size())
                reads.push_back({address[i], sizeof pointer[i],
                                 reinterpret_cast<unsigned char*>(&pointer[i]), false});
            else
                reads.push_back({address[i], valueSize[i], buffer.data() + valueAt[i], false});
        }
        reader(reads);
        std::size_t kept = 0;
        for (std::size_t n = 0; n < pending.size(); ++n) {
            const std::size_t i = pending[n];
            const WatchPath& watch = watches[i];
            WatchValue* value = &(*values)[i];
            if (!reads[n].ok) {
                MarkUnreadable(value);
            } else if (used[i] < watch.offsets.size()) {
                // A null pointer on the way leads nowhere; any other address
                // is tried, and reads as unreadable if it is bad.
                if (pointer[i] == 0) {
                    MarkUnreadable(value);
                    continue;
                }
                address[i] = pointer[i] + static_cast<std::uint64_t>(watch.offsets[used[i]]);
                ++used[i];
                pending[kept++] = i;
            } else {
                FormatValue(info, watch.type, watch.bitOffset, watch.bitSize,
                            {buffer.data() + valueAt[i], valueSize[i]}, value);
            }
        }
        pending.resize(kept);
    }
}
