#include "lab/engine/state_snapshot.h"

#include <algorithm>

#include <xxhash.h>

#include "sim/simulation.h"

namespace {
const char* const kCharacterFieldNames[kCharacterFields] = {
    "x", "y", "width", "height", "hitWidth", "hitHeight", "active", "param", "shotCount"};
const char* const kShotFieldNames[kShotFields] = {
    "x", "y", "width", "height", "hitWidth", "hitHeight", "active", "param", "param2"};

template <class C> void PutCharacter(const C* c, std::vector<std::int32_t>* out) {
    out->clear();
    if (c == nullptr) return;
    const std::int32_t values[kCharacterFields] = {c->x,         c->y,      c->width,
                                                   c->height,    c->hitWidth, c->hitHeight,
                                                   c->active,    c->param,  c->shotCount};
    out->insert(out->end(), values, values + kCharacterFields);
}

template <class C> void PutShots(const C* c, std::vector<std::int32_t>* out) {
    out->clear();
    const int count = (c == nullptr || c->shots == nullptr || c->shotCount < 0) ? 0 : c->shotCount;
    out->push_back(count);
    for (int i = 0; i < count; ++i) {
        const Shot& s = c->shots[i];
        const std::int32_t values[kShotFields] = {s.x,         s.y,      s.width,
                                                  s.height,    s.hitWidth, s.hitHeight,
                                                  s.active,    s.param,  s.param2};
        out->insert(out->end(), values, values + kShotFields);
    }
}
}  // namespace

const char* StateGroupName(int group) {
    switch (group) {
        case kGroupPlayer: return "player";
        case kGroupPlayerShots: return "player shots";
        case kGroupBoss: return "boss";
        case kGroupBossShots: return "boss shots";
        default: return "?";
    }
}

void TakeSnapshot(const Simulation* simulation, StateSnapshot* snapshot) {
    PutCharacter(simulation->player, &snapshot->groups[kGroupPlayer]);
    PutShots(simulation->player, &snapshot->groups[kGroupPlayerShots]);
    PutCharacter(simulation->boss, &snapshot->groups[kGroupBoss]);
    PutShots(simulation->boss, &snapshot->groups[kGroupBossShots]);
}

StateHashes HashSnapshot(const StateSnapshot& snapshot) {
    // The values are hashed as they lie in memory: the lab runs on
    // little-endian machines only, as the plug-in layout does.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");
    StateHashes hashes{};
    for (int g = 0; g < kStateGroupCount; ++g) {
        const std::vector<std::int32_t>& values = snapshot.groups[g];
        hashes.group[g] = XXH64(values.data(), values.size() * sizeof(std::int32_t), 0);
    }
    return hashes;
}

std::string DescribeFirstDifference(int group, const std::vector<std::int32_t>& recorded,
                                    const std::vector<std::int32_t>& now) {
    const bool shots = group == kGroupPlayerShots || group == kGroupBossShots;
    const std::string owner = group == kGroupPlayer || group == kGroupPlayerShots ? "player" : "boss";
    auto valueText = [](const std::vector<std::int32_t>& v, std::size_t i) {
        return i < v.size() ? std::to_string(v[i]) : std::string("absent");
    };
    if (!shots) {
        const std::size_t size = std::max(recorded.size(), now.size());
        for (std::size_t i = 0; i < size; ++i) {
            if (i < recorded.size() && i < now.size() && recorded[i] == now[i]) continue;
            const char* field = kCharacterFieldNames[i % kCharacterFields];
            return owner + " " + field + ": recorded " + valueText(recorded, i) + ", now " +
                   valueText(now, i);
        }
        return {};
    }
    const std::int32_t recordedCount = recorded.empty() ? 0 : recorded[0];
    const std::int32_t nowCount = now.empty() ? 0 : now[0];
    if (recordedCount != nowCount) {
        return owner + " shotCount: recorded " + std::to_string(recordedCount) + ", now " +
               std::to_string(nowCount);
    }
    const std::size_t size = std::max(recorded.size(), now.size());
    for (std::size_t i = 1; i < size; ++i) {
        if (i < recorded.size() && i < now.size() && recorded[i] == now[i]) continue;
        const std::size_t shot = (i - 1) / kShotFields;
        const char* field = kShotFieldNames[(i - 1) % kShotFields];
        return owner + " shot " + std::to_string(shot) + " " + field + ": recorded " +
               valueText(recorded, i) + ", now " + valueText(now, i);
    }
    return {};
}
