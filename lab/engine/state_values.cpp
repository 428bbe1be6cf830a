#include "lab/engine/state_values.h"

#include <algorithm>

#include <xxhash.h>

#include "sim/simulation.h"

namespace {
const char* const kCharacterFieldNames[kCharacterFields] = {
    "x", "y", "width", "height", "hitWidth", "hitHeight", "active", "param", "shotCount"};
const char* const kShotFieldNames[kShotFields] = {
    "x", "y", "width", "height", "hitWidth", "hitHeight", "active", "param", "param2"};

template <class C> void PutCharacter(const C* c, std::vector<std::int32_t>* out) {
    if (c == nullptr) {
        out->clear();
        return;
    }
    out->resize(kCharacterFields);
    std::int32_t* v = out->data();
    v[0] = c->x;
    v[1] = c->y;
    v[2] = c->width;
    v[3] = c->height;
    v[4] = c->hitWidth;
    v[5] = c->hitHeight;
    v[6] = c->active;
    v[7] = c->param;
    v[8] = c->shotCount;
}

// Written in place into a vector sized once: checkpoints of a long fight
// cost a few microseconds each.
template <class C> void PutShots(const C* c, std::vector<std::int32_t>* out) {
    const int count = (c == nullptr || c->shots == nullptr || c->shotCount < 0) ? 0 : c->shotCount;
    out->resize(1 + static_cast<std::size_t>(count) * kShotFields);
    std::int32_t* v = out->data();
    *v++ = count;
    for (int i = 0; i < count; ++i, v += kShotFields) {
        const Shot& s = c->shots[i];
        v[0] = s.x;
        v[1] = s.y;
        v[2] = s.width;
        v[3] = s.height;
        v[4] = s.hitWidth;
        v[5] = s.hitHeight;
        v[6] = s.active;
        v[7] = s.param;
        v[8] = s.param2;
    }
}
}  // namespace

void StateValuesFromWire(const std::int32_t groupSizes[kStateGroupCount], const std::int32_t* values,
                         StateValues* state) {
    for (int g = 0; g < kStateGroupCount; ++g) {
        const auto n = static_cast<std::size_t>(std::max(groupSizes[g], 0));
        state->groups[g].assign(values, values + n);
        values += n;
    }
}

const char* StateGroupName(int group) {
    switch (group) {
        case kGroupPlayer: return "player";
        case kGroupPlayerShots: return "player shots";
        case kGroupBoss: return "boss";
        case kGroupBossShots: return "boss shots";
        default: return "?";
    }
}

void TakeStateValues(const Simulation* simulation, StateValues* state) {
    PutCharacter(simulation->player, &state->groups[kGroupPlayer]);
    PutShots(simulation->player, &state->groups[kGroupPlayerShots]);
    PutCharacter(simulation->boss, &state->groups[kGroupBoss]);
    PutShots(simulation->boss, &state->groups[kGroupBossShots]);
}

StateHashes HashStateValues(const StateValues& state) {
    // The values are hashed as they lie in memory: the lab runs on
    // little-endian machines only, as the plug-in layout does.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");
    StateHashes hashes{};
    for (int g = 0; g < kStateGroupCount; ++g) {
        const std::vector<std::int32_t>& values = state.groups[g];
        hashes.group[g] = XXH64(values.data(), values.size() * sizeof(std::int32_t), 0);
    }
    return hashes;
}

std::vector<std::string> ListDifferences(int group, const std::vector<std::int32_t>& recorded,
                                         const std::vector<std::int32_t>& now, std::size_t limit,
                                         std::size_t* total) {
    std::vector<std::string> found;
    std::size_t count = 0;
    auto add = [&](std::string text) {
        if (found.size() < limit) found.push_back(std::move(text));
        ++count;
    };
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
            add(owner + " " + field + ": recorded " + valueText(recorded, i) + ", now " + valueText(now, i));
        }
    } else {
        const std::int32_t recordedCount = recorded.empty() ? 0 : recorded[0];
        const std::int32_t nowCount = now.empty() ? 0 : now[0];
        if (recordedCount != nowCount) {
            add(owner + " shotCount: recorded " + std::to_string(recordedCount) + ", now " +
                std::to_string(nowCount));
        }
        // The shots both have, field by field.
        const std::size_t size = std::min(recorded.size(), now.size());
        for (std::size_t i = 1; i < size; ++i) {
            if (recorded[i] == now[i]) continue;
            const std::size_t shot = (i - 1) / kShotFields;
            const char* field = kShotFieldNames[(i - 1) % kShotFields];
            add(owner + " shot " + std::to_string(shot) + " " + field + ": recorded " + valueText(recorded, i) +
                ", now " + valueText(now, i));
        }
    }
    if (total != nullptr) *total = count;
    return found;
}

std::string DescribeFirstDifference(int group, const std::vector<std::int32_t>& recorded,
                                    const std::vector<std::int32_t>& now) {
    const std::vector<std::string> first = ListDifferences(group, recorded, now, 1, nullptr);
    return first.empty() ? std::string() : first.front();
}
