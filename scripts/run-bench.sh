#!/usr/bin/env bash
# Builds the bench and runs it with the sample boss from the run folder build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DVELDRAKE_TESTS=OFF -DVELDRAKE_BENCH=OFF >/dev/null
cmake --build build -j2 --target veldrake Quorvane
cd build
exec ./veldrake ./libQuorvane.so
