#!/usr/bin/env bash
# Builds the bench and runs it with the sample boss from the run folder build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A fresh build/ leaves out the tests and benchmarks, whose packages this
# script does not install; an existing one keeps the options it has.
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DVELDRAKE_TESTS=OFF -DVELDRAKE_BENCH=OFF >/dev/null
fi
cmake --build build -j2 --target veldrake Quorvane
cd build
exec ./veldrake ./libQuorvane.so
