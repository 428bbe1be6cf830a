#include "lab/session/checkpoint_store.h"

void StoreCheckpoint(CheckpointStore* store, const HostCheckpointHashes& c, int inputFrames) {
    StateHashes hashes;
    for (int g = 0; g < kStateGroupCount; ++g) hashes.group[g] = c.group[g];
    const int interval = store->interval;
    if (interval > 0 && c.frame > 0 && c.frame % interval == 0) {
        const auto index = static_cast<std::size_t>(c.frame / interval - 1);
        if (store->hashes.size() <= index) {
            store->hashes.resize(index + 1);
            store->known.resize(index + 1, 0);
        }
        store->hashes[index] = hashes;
        store->known[index] = 1;
    }
    if (c.frame == inputFrames) {
        store->endFrame = c.frame;
        store->endHashes = hashes;
    }
}

void ForgetCheckpointsAfter(CheckpointStore* store, int frame) {
    const int interval = store->interval;
    if (interval > 0) {
        const auto keep = static_cast<std::size_t>(frame / interval);
        if (store->hashes.size() > keep) {
            store->hashes.resize(keep);
            store->known.resize(keep);
        }
    }
    if (store->endFrame > frame) store->endFrame = -1;
}

void ClearCheckpointStore(CheckpointStore* store) {
    store->hashes.clear();
    store->known.clear();
    store->endFrame = -1;
}

std::uint32_t KnownCheckpoints(const CheckpointStore& store, std::uint32_t interval, std::uint32_t inputFrames,
                               std::vector<std::uint32_t>* frames, std::vector<StateHashes>* hashes) {
    frames->clear();
    hashes->clear();
    const std::uint32_t total = inputFrames;
    if (interval == 0 || static_cast<int>(interval) != store.interval) return 0;
    std::uint32_t covered = 0;
    for (std::uint32_t f = interval; f <= total; f += interval) {
        const std::size_t index = f / interval - 1;
        if (index >= store.known.size() || !store.known[index]) return covered;
        frames->push_back(f);
        hashes->push_back(store.hashes[index]);
        covered = f;
    }
    if (covered < total && store.endFrame == static_cast<int>(total)) {
        frames->push_back(total);
        hashes->push_back(store.endHashes);
        covered = total;
    }
    return covered;
}
