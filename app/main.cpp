#include "app/bench_run.h"

int main(int argc, char** argv) { return RunBench(argc, argv); }
