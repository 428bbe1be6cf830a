// Work split over worker processes: each task runs in a forked child of
// this process (which must have no thread of its own: the lab's headless
// commands have none), at most `jobs` at once. A child hands its result back
// through a pipe, and what it writes on stderr through another, so the
// results and their errors come back in task order, whatever finished first
// and however many ran at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct WorkerResult {
    int status = 0;       // the task's own; 128 + the signal for a child that died of one
    std::string result;   // what it handed back
    std::string errors;   // what it wrote on stderr
};

// Runs work(task, &result) for each task. A stop signal to this process
// (StopSignal) ends the children under way (asked with SIGTERM first,
// killed half a second later) and the tasks not begun: then *stoppedBy
// holds the signal and the results are those that finished.
std::vector<WorkerResult> RunInWorkers(int tasks, int jobs, const std::function<int(int task, std::string* result)>& work,
                                       int* stoppedBy);

// The processors this process may run on.
int AvailableProcessors();
