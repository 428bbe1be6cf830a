#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each one for SECONDS
# seconds (default 60), one after the other, starting from its seeds in
# tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Everything it writes stays in build-fuzz/: the inputs each run found
# (fuzz-corpus/), what it found wrong (fuzz-findings/<target>/crash-...,
# timeout-..., oom-...) and each run's log (fuzz-logs/). Exit status 1 when
# any target found something; docs/fuzzing.md says how to reproduce it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
[[ $# -gt 0 ]] && shift
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2; }
build=$root/build-fuzz

# target, the largest input in bytes, dictionary. A settings file has a
# handful of lines; the image seeds are a few hundred bytes, and 64 KiB is
# room for images of some thousand pixels a side.
targets=(
  "fuzz_ini_read 4096 ini.dict"
  "fuzz_ini_write 4096 ini.dict"
  "fuzz_image_load 65536 image.dict"
  "fuzz_dds_decode 65536 image.dict"
  "fuzz_tga_decode 65536 image.dict"
  "fuzz_recording 65536 recording.dict"
)

CC=clang CXX=clang++ cmake -S . -B "$build" -DVELDRAKE_FUZZ=ON -DVELDRAKE_TESTS=OFF \
  -DVELDRAKE_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target veldrake_fuzz_targets

# The targets write their files here: memory-backed when the machine has
# /dev/shm, so the settings writer's fsync costs nothing; removed at the end.
scratch=$(mktemp -d "$( [[ -w /dev/shm ]] && echo /dev/shm || echo "$build")/veldrake-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for entry in "${targets[@]}"; do
  read -r name max_len dict <<<"$entry"
  if [[ $# -gt 0 && ! " $* " =~ " $name " ]]; then continue; fi
  binary=$build/fuzz/$name
  if [[ ! -x $binary ]]; then
    echo "$name: not built (its sources are not in this tree yet), skipped"
    continue
  fi
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$name
  log=$build/fuzz-logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
           -malloc_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1
           -artifact_prefix="$findings/")
  [[ $dict != - ]] && options+=(-dict="$root/tests/fuzz/$dict")
  # New inputs go to the first folder; the checked-in seeds are only read.
  status=0
  (cd "$build" && TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$binary" "${options[@]}" "$corpus" "$root/tests/fuzz/corpus/$name") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [[ $status -eq 0 ]]; then
    echo "$name: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    artifact=$(sed -n 's/.*Test unit written to //p' "$log" | tail -1)
    echo "$name: FOUND a fault (exit $status); reproduce with: $binary ${artifact:-<input>}"
    grep -E '^(fuzz oracle:|SUMMARY:|==[0-9]+==ERROR)' "$log" | head -5 | sed 's/^/  /'
    echo "  log: $log"
    failed+=("$name")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: found faults in ${failed[*]}" >&2
  exit 1
fi
