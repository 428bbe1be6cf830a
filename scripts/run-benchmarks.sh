#!/usr/bin/env bash
# Builds a Release tree in build-release and prints every performance figure
# of docs/performance.md: the frame-step and drawing benchmarks, the present
# into a window (under Xvfb), the allocation check across frames, and the
# pacing probe of the real bench (pass periods, CPU, start-up, memory).
#   scripts/run-benchmarks.sh
# Timings mean little while anything else keeps the machine's cores busy: the
# load average is printed before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRAKE_TESTS=ON -DVELDRAKE_BENCH=ON >/dev/null
command -v xdpyinfo >/dev/null || { echo "run-benchmarks: xdpyinfo (x11-utils) is missing" >&2; exit 1; }
cmake --build "$build" -j2 --target veldrake Quorvane StressBoss close_window \
  bench_frame_quorvane bench_frame_stress bench_draw bench_present pass_probe_preload \
  frame_allocation_test_quorvane frame_allocation_test_stressboss bench_lab bench_lab_debug veldrake-lab media_probe

echo "== machine"
lscpu | awk -F: '/^Model name/ { gsub(/^ +/, "", $2); print "cpu: " $2 }'
echo "cores: $(nproc)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Two seconds a benchmark steadies the figures on a small machine.
min_time=2
echo "== frame step, sample boss"
"$build/benchmarks/bench_frame_quorvane" --benchmark_min_time=$min_time
echo "== frame step, stress boss"
"$build/benchmarks/bench_frame_stress" --benchmark_min_time=$min_time
echo "== drawing primitives"
"$build/benchmarks/bench_draw" --benchmark_min_time=$min_time

echo "== present into a window (Xvfb)"
xvfb_dir=$(mktemp -d /tmp/veldrake-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$xvfb_dir"' EXIT
# Xvfb names its display once it listens; a busy machine may take seconds.
# The benchmark starts only when a client has actually been answered.
for _ in $(seq 600); do [[ -s "$xvfb_dir/display" ]] && break; sleep 0.05; done
if [[ ! -s "$xvfb_dir/display" ]]; then
  echo "run-benchmarks: Xvfb named no display within 30 s" >&2
  cat "$xvfb_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$xvfb_dir/display")"
answered=no
for _ in $(seq 600); do
  if xdpyinfo >/dev/null 2>&1; then answered=yes; break; fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ $answered != yes ]]; then
  echo "run-benchmarks: Xvfb on $DISPLAY does not answer" >&2
  cat "$xvfb_dir/xvfb.log" >&2
  exit 1
fi
"$build/benchmarks/bench_present" --benchmark_min_time=$min_time
unset DISPLAY
kill $xvfb_pid 2>/dev/null || true
wait $xvfb_pid 2>/dev/null || true

echo "== the lab: frames, hashing, restart, seek, verify of ten minutes"
"$build/benchmarks/bench_lab" --benchmark_min_time=$min_time
(cd "$build" && ./veldrake-lab run ./libQuorvane.so --frames 20000 &&
   ./veldrake-lab run ./libQuorvane.so --frames 35300 --no-draw --record /tmp/veldrake-lab-bench.vrec &&
   ./veldrake-lab verify /tmp/veldrake-lab-bench.vrec ./libQuorvane.so)
rm -f /tmp/veldrake-lab-bench.vrec

echo "== the lab's debugger: variables of a 5,000-line boss, 200 watches, a backtrace"
"$build/benchmarks/bench_lab_debug" --benchmark_min_time=$min_time
echo "== clips and heatmaps: 30 s of the sample boss, on one core"
media_out=$(mktemp -d /tmp/veldrake-media.XXXXXX)
for format in mp4 webm gif; do
  (cd "$build" && taskset -c 0 ./benchmarks/media_probe clip ./libQuorvane.so "$media_out/fight.$format")
done
(cd "$build" && ./benchmarks/media_probe heatmap ./libQuorvane.so "$media_out/heatmap.png" &&
   VELDRAKE_STRESS_SHOTS=4096 ./benchmarks/media_probe heatmap ./libStressBoss.so "$media_out/stress.png")
rm -rf "$media_out"

echo "== heap allocations across frames (headless, real images)"
"$build/tests/frame_allocation_test_quorvane" --gtest_brief=1
"$build/tests/frame_allocation_test_stressboss" --gtest_brief=1

echo "== the real bench under Xvfb: pacing, CPU, start-up, memory"
tools/pacing_probe.sh "$build" 5 quorvane
tools/pacing_probe.sh "$build" 5 quorvane fullscreen
VELDRAKE_STRESS_SHOTS=4096 tools/pacing_probe.sh "$build" 5 stress

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
