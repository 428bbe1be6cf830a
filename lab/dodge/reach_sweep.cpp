#include "lab/dodge/reach_sweep.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

constexpr int kStep = 2000;  // one half-speed step, milli-pixels

// Division by the step, rounded down or up; the step is a constant, so the
// compiler makes these multiplications (the sweep does four a shot a frame).
inline long long FloorStep(long long a) { return a >= 0 ? a / kStep : -((kStep - 1 - a) / kStep); }
inline long long CeilStep(long long a) { return -FloorStep(-a); }

// Row helpers: one row of `words` words, column c in bit c % 64 of word c / 64.
// Each ORs into `out` the row shifted sideways by the given steps.
void OrShifted(const std::uint64_t* in, int words, int k, std::uint64_t* out) {
    if (k > 0) {  // column c goes to column c + k
        for (int w = words - 1; w >= 0; --w) {
            std::uint64_t v = in[w] << k;
            if (w > 0) v |= in[w - 1] >> (64 - k);
            out[w] |= v;
        }
    } else {  // column c goes to column c - |k|
        const int m = -k;
        for (int w = 0; w < words; ++w) {
            std::uint64_t v = in[w] >> m;
            if (w + 1 < words) v |= in[w + 1] << (64 - m);
            out[w] |= v;
        }
    }
}

struct CellRange {
    int first;
    int last;  // inclusive; first > last: none
};

// Lattice indices i with origin + kStep * i strictly between low and high.
inline CellRange OpenRange(long long low, long long high, int origin, int count) {
    const long long first = FloorStep(low - origin) + 1;
    const long long last = CeilStep(high - origin) - 1;
    return CellRange{static_cast<int>(std::max<long long>(first, 0)),
                     static_cast<int>(std::min<long long>(last, count - 1))};
}

struct ShotCells {
    CellRange columns;
    CellRange rows;
};

// The positions where the player's hit box overlaps the shot's (widened):
// x + left < shot.right and shot.left < x + right, and so for y.
inline ShotCells CellsOfShot(const ReachLattice& l, const HitBox& shot, int margin) {
    const HitBox& offsets = l.hitOffsets;
    const long long left = static_cast<long long>(shot.left) - margin;
    const long long right = static_cast<long long>(shot.right) + margin;
    const long long top = static_cast<long long>(shot.top) - margin;
    const long long bottom = static_cast<long long>(shot.bottom) + margin;
    return ShotCells{OpenRange(left - offsets.right, right - offsets.left, l.originX, l.columns),
                     OpenRange(top - offsets.bottom, bottom - offsets.top, l.originY, l.rows)};
}

std::uint64_t WordMask(int word, const CellRange& columns) {
    const int low = std::max(columns.first - word * 64, 0);
    const int high = std::min(columns.last - word * 64, 63);
    if (low > high) return 0;
    const std::uint64_t upTo = high == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (high + 1)) - 1;
    return upTo & ~((std::uint64_t{1} << low) - 1);
}

}  // namespace

void AdvanceReach(const ReachLattice& l, const FightTrack& track, int frame, int margin, const ReachBits& from,
                  ReachBits* to) {
    SpreadReach(l, from, to);
    const FrameShots shots = TrackShotsAt(track, frame);
    CloseReach(l, shots.boxes, shots.count, margin, to);
}

bool MakeReachLattice(const PlayerShape& shape, int x, int y, ReachLattice* lattice) {
    if (!PlayerInsidePlayfield(shape, x, y)) return false;
    ReachLattice l{};
    l.shape = shape;
    l.originX = x - (x - kPlayfieldLeft) / kStep * kStep;
    l.originY = y - (y - kPlayfieldTop) / kStep * kStep;
    l.columns = (kPlayfieldRight - shape.width - l.originX) / kStep + 1;
    l.rows = (kPlayfieldBottom - shape.height - l.originY) / kStep + 1;
    l.words = (l.columns + 63) / 64;
    // The bench works the hit box out from the position; its offsets from it
    // are the same wherever the player stands (PlayerHitBox at 0, 0).
    l.hitOffsets = PlayerHitBox(shape, 0, 0);
    *lattice = l;
    return true;
}

ReachBits EmptyReach(const ReachLattice& lattice) {
    return ReachBits(static_cast<std::size_t>(lattice.rows * lattice.words), 0);
}

ReachBits FullReach(const ReachLattice& lattice) {
    ReachBits bits = EmptyReach(lattice);
    const int spare = lattice.words * 64 - lattice.columns;
    for (int row = 0; row < lattice.rows; ++row) {
        std::uint64_t* out = bits.data() + static_cast<std::size_t>(row * lattice.words);
        for (int w = 0; w < lattice.words; ++w) out[w] = ~std::uint64_t{0};
        if (spare > 0) out[lattice.words - 1] = ~std::uint64_t{0} >> spare;
    }
    return bits;
}

ReachBits SafeReach(const ReachLattice& lattice, const FightTrack& track, int frame, int margin) {
    ReachBits bits = FullReach(lattice);
    const FrameShots shots = TrackShotsAt(track, frame);
    CloseReach(lattice, shots.boxes, shots.count, margin, &bits);
    return bits;
}

bool ReachEmpty(const ReachBits& bits) {
    return std::all_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w == 0; });
}

int ReachCount(const ReachBits& bits) {
    int count = 0;
    for (std::uint64_t w : bits) count += std::popcount(w);
    return count;
}

void SpreadReach(const ReachLattice& l, const ReachBits& from, ReachBits* to) {
    const int words = l.words;
    const auto rowSize = static_cast<std::size_t>(words);
    to->assign(from.size(), 0);
    // Only the rows near those with positions can gain any.
    int first = l.rows;
    int last = -1;
    for (int row = 0; row < l.rows; ++row) {
        const std::uint64_t* in = from.data() + row * rowSize;
        if (std::any_of(in, in + words, [](std::uint64_t w) { return w != 0; })) {
            first = std::min(first, row);
            last = row;
        }
    }
    if (last < 0) return;
    // Each source row spreads sideways three ways, once: by -2 to 2 steps
    // into its own row (a still or horizontal move), by -1 to 1 into the
    // rows one away (half speed), by -2, 0 or 2 into those two away (full).
    std::vector<std::uint64_t> sideways(3 * rowSize);
    std::uint64_t* wide = sideways.data();
    std::uint64_t* half = wide + rowSize;
    std::uint64_t* full = half + rowSize;
    for (int row = first; row <= last; ++row) {
        const std::uint64_t* in = from.data() + row * rowSize;
        std::copy(in, in + words, half);
        OrShifted(in, words, 1, half);
        OrShifted(in, words, -1, half);
        std::copy(in, in + words, full);
        OrShifted(in, words, 2, full);
        OrShifted(in, words, -2, full);
        for (int w = 0; w < words; ++w) wide[w] = half[w] | full[w];
        for (int offset = -2; offset <= 2; ++offset) {
            const int target = row + offset;
            if (target < 0 || target >= l.rows) continue;
            const std::uint64_t* spread = offset == 0 ? wide : (offset == 1 || offset == -1) ? half : full;
            std::uint64_t* out = to->data() + target * rowSize;
            for (int w = 0; w < words; ++w) out[w] |= spread[w];
        }
    }
    // A step past the last column falls off the lattice: the bench refuses
    // it, and the position it would have kept is reached by another move.
    const int spare = words * 64 - l.columns;
    if (spare > 0) {
        for (int row = std::max(first - 2, 0); row <= std::min(last + 2, l.rows - 1); ++row) {
            (*to)[row * rowSize + rowSize - 1] &= ~std::uint64_t{0} >> spare;
        }
    }
}

void CloseReach(const ReachLattice& l, const HitBox* shots, std::size_t count, int margin, ReachBits* bits) {
    // A shot's columns are the same in every row it covers: their masks
    // are worked out once a shot.
    std::vector<std::uint64_t> keep(static_cast<std::size_t>(l.words));
    for (std::size_t i = 0; i < count; ++i) {
        const ShotCells cells = CellsOfShot(l, shots[i], margin);
        if (cells.columns.first > cells.columns.last || cells.rows.first > cells.rows.last) continue;
        const int firstWord = cells.columns.first / 64;
        const int lastWord = cells.columns.last / 64;
        for (int w = firstWord; w <= lastWord; ++w) keep[static_cast<std::size_t>(w)] = ~WordMask(w, cells.columns);
        for (int row = cells.rows.first; row <= cells.rows.last; ++row) {
            std::uint64_t* out = bits->data() + static_cast<std::size_t>(row * l.words);
            for (int w = firstWord; w <= lastWord; ++w) out[w] &= keep[static_cast<std::size_t>(w)];
        }
    }
}

bool ShotCloses(const ReachLattice& l, const HitBox& shot, int margin, const ReachBits& bits) {
    const ShotCells cells = CellsOfShot(l, shot, margin);
    if (cells.columns.first > cells.columns.last || cells.rows.first > cells.rows.last) return false;
    for (int row = cells.rows.first; row <= cells.rows.last; ++row) {
        const std::uint64_t* in = bits.data() + static_cast<std::size_t>(row * l.words);
        for (int w = cells.columns.first / 64; w <= cells.columns.last / 64; ++w) {
            if ((in[w] & WordMask(w, cells.columns)) != 0) return true;
        }
    }
    return false;
}

ReachSweep SweepReach(const ReachLattice& lattice, int startX, int startY, int startFrame, const FightTrack& track,
                      int lastFrame, int margin) {
    ReachSweep sweep{};
    sweep.lattice = lattice;
    sweep.startFrame = startFrame;
    sweep.startColumn = (startX - lattice.originX) / kStep;
    sweep.startRow = (startY - lattice.originY) / kStep;
    sweep.margin = margin;
    sweep.emptyFrame = -1;
    sweep.lastFrame = std::min(lastFrame, TrackLastFrame(track));
    if (!TrackHas(track, startFrame + 1)) sweep.lastFrame = startFrame;
    sweep.keepEvery = sweep.lastFrame - startFrame <= kReachKeepAllUpTo ? 1 : kReachKeepEvery;
    ReachBits now = EmptyReach(lattice);
    AddToReach(lattice, &now, sweep.startColumn, sweep.startRow);
    sweep.kept.push_back(now);
    ReachBits next;
    for (int frame = startFrame + 1; frame <= sweep.lastFrame; ++frame) {
        AdvanceReach(lattice, track, frame, margin, now, &next);
        now.swap(next);
        if (ReachEmpty(now)) {
            sweep.emptyFrame = frame;
            sweep.lastFrame = frame;
            break;
        }
        if ((frame - startFrame) % sweep.keepEvery == 0) sweep.kept.push_back(now);
    }
    return sweep;
}

namespace {

// The sets of frames base to base + count - 1, worked out from the kept set
// at base (a multiple of keepEvery past the start).
std::vector<ReachBits> BlockSets(const ReachSweep& sweep, const FightTrack& track, int base, int count) {
    std::vector<ReachBits> sets;
    sets.reserve(static_cast<std::size_t>(count));
    sets.push_back(sweep.kept[static_cast<std::size_t>((base - sweep.startFrame) / sweep.keepEvery)]);
    for (int frame = base + 1; frame < base + count; ++frame) {
        ReachBits next;
        AdvanceReach(sweep.lattice, track, frame, sweep.margin, sets.back(), &next);
        sets.push_back(std::move(next));
    }
    return sets;
}

}  // namespace

ReachBits SweepSetAt(const ReachSweep& sweep, const FightTrack& track, int frame) {
    if (frame <= sweep.startFrame) return sweep.kept.front();
    // From the kept set before the frame: none is kept at an empty frame.
    const int base = sweep.startFrame + (frame - sweep.startFrame - 1) / sweep.keepEvery * sweep.keepEvery;
    return BlockSets(sweep, track, base, frame - base + 1).back();
}

std::vector<std::uint8_t> SweepPath(const ReachSweep& sweep, const FightTrack& track, int endFrame, int goalX,
                                    int goalY, bool fire) {
    const ReachLattice& l = sweep.lattice;
    std::vector<std::uint8_t> pads(static_cast<std::size_t>(std::max(endFrame - sweep.startFrame, 0)));
    if (pads.empty()) return pads;

    // The block holding endFrame, then the blocks before it, back to the start.
    const int every = sweep.keepEvery;
    int base = sweep.startFrame + (endFrame - sweep.startFrame - 1) / every * every;
    std::vector<ReachBits> sets = BlockSets(sweep, track, base, endFrame - base + 1);

    // The end: the position nearest the goal, the first in row order on a tie.
    int column = -1;
    int row = -1;
    long long best = 0;
    const ReachBits& last = sets.back();
    for (int r = 0; r < l.rows; ++r) {
        for (int c = 0; c < l.columns; ++c) {
            if (!ReachHas(l, last, c, r)) continue;
            const long long dx = static_cast<long long>(LatticeX(l, c)) - goalX;
            const long long dy = static_cast<long long>(LatticeY(l, r)) - goalY;
            const long long distance = dx * dx + dy * dy;
            if (column < 0 || distance < best) {
                column = c;
                row = r;
                best = distance;
            }
        }
    }

    const auto& moves = DodgeMoves();
    int kept = kDodgeStillMove;
    for (int frame = endFrame; frame > sweep.startFrame; --frame) {
        if (frame == base) {
            base -= every;
            sets = BlockSets(sweep, track, base, every + 1);
        }
        const ReachBits& before = sets[static_cast<std::size_t>(frame - 1 - base)];
        auto joins = [&](int move) {
            const int c = column - moves[move].stepsX;
            const int r = row - moves[move].stepsY;
            return c >= 0 && c < l.columns && r >= 0 && r < l.rows && ReachHas(l, before, c, r);
        };
        int chosen = -1;
        if (joins(kept)) {
            chosen = kept;
        } else if (joins(kDodgeStillMove)) {
            chosen = kDodgeStillMove;
        } else {
            for (int m = 0; m < kDodgeMoveCount && chosen < 0; ++m) {
                if (joins(m)) chosen = m;
            }
        }
        // Every position of a set came from one of the set before it.
        if (chosen < 0) chosen = kDodgeStillMove;
        pads[static_cast<std::size_t>(frame - sweep.startFrame - 1)] = DodgePad(chosen, fire);
        column -= moves[chosen].stepsX;
        row -= moves[chosen].stepsY;
        kept = chosen;
    }
    return pads;
}
