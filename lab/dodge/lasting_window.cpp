#include "lab/dodge/lasting_window.h"

#include <utility>

LastingWindow MakeLastingWindow(const ReachLattice& lattice, const FightTrack& track, int first, int last) {
    LastingWindow window;
    window.lattice = lattice;
    window.first = first;
    window.last = last;
    if (last < first) return window;
    window.sets.push_front(SafeReach(lattice, track, last, 0));
    for (int frame = last - 1; frame >= first; --frame) {
        ReachBits set;
        AdvanceReach(lattice, track, frame, 0, window.sets.front(), &set);
        window.sets.push_front(std::move(set));
    }
    return window;
}

void MoveLastingWindow(LastingWindow* window, const FightTrack& track, int first, int last) {
    if (window->last < window->first || first > window->last || last < first) {
        *window = MakeLastingWindow(window->lattice, track, first, last);
        return;
    }
    while (window->first < first) {
        window->sets.pop_front();
        ++window->first;
    }
    if (last <= window->last) return;
    const int oldLast = window->last;
    for (int frame = oldLast + 1; frame <= last; ++frame) window->sets.push_back(SafeReach(window->lattice, track, frame, 0));
    window->last = last;
    // The new frames narrow every set before them, back as far as a set
    // stays as it was.
    for (int frame = last - 1; frame >= window->first; --frame) {
        ReachBits& set = window->sets[static_cast<std::size_t>(frame - window->first)];
        ReachBits spread;
        SpreadReach(window->lattice, window->sets[static_cast<std::size_t>(frame + 1 - window->first)], &spread);
        // The set holds only positions the frame's shots leave open already.
        bool changed = false;
        for (std::size_t w = 0; w < set.size(); ++w) {
            const std::uint64_t narrowed = set[w] & spread[w];
            changed |= narrowed != set[w];
            set[w] = narrowed;
        }
        if (!changed && frame <= oldLast) break;
    }
}
