#include "lab/dodge/least_horizon.h"

#include <algorithm>

LeastHorizonSearch StartLeastHorizon(int most) {
    LeastHorizonSearch search;
    search.most = std::max(most, 0);
    return search;
}

int NextHorizon(const LeastHorizonSearch& s) {
    if (s.passed < 0) {
        // Doubling: 0, 1, 2, 4 ... and the whole stretch last.
        if (s.failed >= s.most) return -1;
        const int next = s.failed < 1 ? s.failed + 1 : s.failed * 2;
        return std::min(next, s.most);
    }
    if (s.passed - s.failed <= 1) return -1;
    return s.failed + (s.passed - s.failed) / 2;
}

void NoteHorizon(LeastHorizonSearch* s, int horizon, bool through) {
    s->tries.push_back(HorizonTry{horizon, through});
    if (through) {
        s->passed = horizon;
    } else {
        s->failed = horizon;
    }
}
