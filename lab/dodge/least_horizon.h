// The search for the least look-ahead that gets a planner through: the
// horizons 0, 1, 2, 4, 8 ... are tried in turn up to `most` (the whole
// stretch) until one gets through, then the step between the last that did
// not and the first that did is halved until they are one frame apart. Each
// try is a whole run of the planner; the order of tries depends on nothing
// but their answers, so the same answers give the same least horizon.
//
// It takes a longer look-ahead never to do worse. That holds for a planner
// that knows everything (one gets through with the whole stretch known
// exactly when some path does), not for every frame in between: the
// answer is the least horizon among those tried.
#pragma once

#include <vector>

struct HorizonTry {
    int horizon;
    bool through;
};

struct LeastHorizonSearch {
    int most = 0;
    int failed = -1;   // the largest horizon tried that did not get through below `passed`
    int passed = -1;   // the least that did, -1 none yet
    std::vector<HorizonTry> tries;
};

LeastHorizonSearch StartLeastHorizon(int most);
// The next horizon to try, -1 when the search is over.
int NextHorizon(const LeastHorizonSearch& search);
void NoteHorizon(LeastHorizonSearch* search, int horizon, bool through);
// The least horizon that got through, -1 when none up to `most` did.
inline int LeastHorizon(const LeastHorizonSearch& search) { return search.passed; }
