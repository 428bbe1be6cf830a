// What the dodge's unit tests share: made-up fights (tracks of shots as a
// plug-in host would send them) and the brute-force walk over every pad that
// the dodge's sets are held to.
#pragma once

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "lab/dodge/dodge_moves.h"
#include "lab/dodge/fight_track.h"
#include "lab/dodge/reach_sweep.h"
#include "sim/hits.h"

using Position = std::pair<int, int>;
using Positions = std::set<Position>;

inline constexpr PlayerShape kBenchShape{32000, 32000, 8000, 8000};

// Where every one of the 64 pads takes a player standing at p.
inline Positions EveryPadFrom(const PlayerShape& shape, Position p) {
    Positions out;
    for (int pad = 0; pad < 64; ++pad) {
        int x = p.first;
        int y = p.second;
        StepPlayer(shape, pad, &x, &y);
        out.insert({x, y});
    }
    return out;
}

inline Positions PositionsOf(const ReachLattice& l, const ReachBits& bits) {
    Positions out;
    for (int r = 0; r < l.rows; ++r) {
        for (int c = 0; c < l.columns; ++c) {
            if (ReachHas(l, bits, c, r)) out.insert({LatticeX(l, c), LatticeY(l, r)});
        }
    }
    return out;
}

// The bench's player record of this shape at p.
inline Player PlayerRecord(const PlayerShape& shape, Position p) {
    Player player{};
    player.x = p.first;
    player.y = p.second;
    player.width = shape.width;
    player.height = shape.height;
    player.hitWidth = shape.hitWidth;
    player.hitHeight = shape.hitHeight;
    return player;
}

inline bool HitAt(const PlayerShape& shape, Position p, const std::vector<Shot>& shots) {
    const Player player = PlayerRecord(shape, p);
    for (const Shot& shot : shots) {
        if (shot.active != 0 && IsHit(&shot, &player)) return true;
    }
    return false;
}

// The values of one frame as a plug-in host sends them: the player at
// (x, y), no player shots, a boss, and these boss shots.
inline void AppendFrame(FightTrack* track, const PlayerShape& shape, Position player, const std::vector<Shot>& shots) {
    std::vector<std::int32_t> values = {player.first, player.second, shape.width, shape.height, shape.hitWidth,
                                        shape.hitHeight, 1, 0, 100};
    values.push_back(0);
    for (int i = 0; i < 9; ++i) values.push_back(i);
    values.push_back(static_cast<std::int32_t>(shots.size()));
    for (const Shot& s : shots) {
        values.insert(values.end(), {s.x, s.y, s.width, s.height, s.hitWidth, s.hitHeight, s.active, s.param, s.param2});
    }
    const std::int32_t sizes[kStateGroupCount] = {9, 1, 9, static_cast<std::int32_t>(1 + 9 * shots.size())};
    AppendToTrack(track, shape, sizes, values.data(), 0);
}

// A track of frames 1 to fight.size() (the player's own position in it is
// left where it started).
inline FightTrack TrackOf(const PlayerShape& shape, Position start, const std::vector<std::vector<Shot>>& fight) {
    FightTrack track = EmptyTrack(1);
    for (const auto& shots : fight) AppendFrame(&track, shape, start, shots);
    return track;
}

// Shots of every size, some out of play, drifting across the playfield; the
// same for a seed on every machine.
inline std::vector<std::vector<Shot>> RandomFight(unsigned seed, int frames, int shotCount) {
    std::mt19937 random(seed);
    auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Shot> shots(static_cast<std::size_t>(shotCount));
    for (Shot& s : shots) {
        s.width = between(2000, 40000);
        s.height = between(2000, 40000);
        s.hitWidth = between(1000, s.width);
        s.hitHeight = between(1000, s.height);
        s.x = between(kPlayfieldLeft - 40000, kPlayfieldRight);
        s.y = between(kPlayfieldTop - 40000, kPlayfieldBottom);
        s.param = between(-3000, 3000);
        s.param2 = between(-3000, 3000);
        s.active = between(0, 5) != 0;
    }
    std::vector<std::vector<Shot>> fight;
    for (int f = 0; f < frames; ++f) {
        for (Shot& s : shots) {
            s.x += s.param;
            s.y += s.param2;
            // Shots wrap round the playfield so the fight stays busy.
            if (s.x > kPlayfieldRight) s.x = kPlayfieldLeft - s.width;
            if (s.x + s.width < kPlayfieldLeft) s.x = kPlayfieldRight;
            if (s.y > kPlayfieldBottom) s.y = kPlayfieldTop - s.height;
            if (s.y + s.height < kPlayfieldTop) s.y = kPlayfieldBottom;
        }
        fight.push_back(shots);
    }
    return fight;
}

// The brute-force walk: the positions every sequence of pads reaches at each
// frame with no hit so far. walk[0] is the start; walk[f] frame f.
inline std::vector<Positions> WalkEveryPad(const PlayerShape& shape, Position start,
                                           const std::vector<std::vector<Shot>>& fight) {
    std::vector<Positions> walk = {{start}};
    for (std::size_t f = 0; f < fight.size(); ++f) {
        Positions next;
        for (const Position& p : walk.back()) {
            for (const Position& q : EveryPadFrom(shape, p)) {
                if (!HitAt(shape, q, fight[f])) next.insert(q);
            }
        }
        walk.push_back(std::move(next));
    }
    return walk;
}
