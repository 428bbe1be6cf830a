#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (unit, headless,
# sample-boss and end-to-end tests under Xvfb), then the unit and headless
# tests again in an AddressSanitizer + UndefinedBehaviorSanitizer build, then
# every fuzz target for 30 seconds from its seeds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

cmake -S . -B build -DVELDRAKE_TESTS=ON -DVELDRAKE_BENCH=ON >/dev/null
cmake --build build -j2
(cd build && ctest --output-on-failure -j2)

cmake -S . -B build-asan -DVELDRAKE_TESTS=ON -DVELDRAKE_BENCH=OFF -DVELDRAKE_SANITIZE=ON >/dev/null
cmake --build build-asan -j2
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j2 -LE e2e)

scripts/fuzz.sh 30
