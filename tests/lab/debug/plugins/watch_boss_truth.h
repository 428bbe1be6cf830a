// What the watch test boss reports of its own state (watch_boss.cpp).
#ifndef VELDRAKE_TESTS_LAB_DEBUG_WATCH_BOSS_TRUTH_H
#define VELDRAKE_TESTS_LAB_DEBUG_WATCH_BOSS_TRUTH_H

struct WatchTruth {
    const char* expression;
    double number;   // the value, for everything numeric
    char text[64];   // what the Watch shows, where it is not just the number; "" otherwise
};

constexpr int kWatchTruthCapacity = 64;

#endif
