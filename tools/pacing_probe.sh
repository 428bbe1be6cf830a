#!/usr/bin/env bash
# Runs the real bench in a window on a private Xvfb screen for a few seconds
# and prints how it paced its passes, what it cost and how it started:
#   the median and 99th percentile pass period (present to present),
#   the CPU the process used in percent of one core,
#   the time from spawn to the first presented frame, the peak resident
#   memory, and the heap allocations made from the 10th present on, told
#   apart by where they happen (the bench's code, SDL's display calls, other
#   threads).
#
#   tools/pacing_probe.sh [BUILD_DIR] [SECONDS] [BOSS] [MODE]
#     BUILD_DIR  a Release build with the benchmarks (default build-release)
#     SECONDS    how long the bench runs (default 5)
#     BOSS       quorvane (default) or stress (the stress boss with
#                VELDRAKE_STRESS_SHOTS bullets, default 4096)
#     MODE       window (default) or fullscreen: the setting.ini WindowMode
#
# The screen is Xvfb at 1024x768, with openbox on it when it is installed,
# as a desktop has a window manager that makes a window full screen.
#
# The bench gets no options: a preloaded library (tools/pass_probe_preload.cpp)
# notes each SDL_RenderPresent, and the window is closed the way a window
# manager closes it, so the bench shuts down normally and the library writes
# its figures at exit.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-release}"
[[ "$build" = /* ]] || build="$root/$build"
seconds="${2:-5}"
boss="${3:-quorvane}"
mode="${4:-window}"
case "$mode" in
  window) window_mode=1 ;;
  fullscreen) window_mode=0 ;;
  *) echo "pacing_probe: MODE is window or fullscreen, not '$mode'" >&2; exit 2 ;;
esac

preload="$build/benchmarks/libpass_probe_preload.so"
closer="$build/tests/close_window"
case "$boss" in
  quorvane) bosslib="$build/libQuorvane.so" ;;
  stress) bosslib="$build/libStressBoss.so" ;;
  *) echo "pacing_probe: BOSS is quorvane or stress, not '$boss'" >&2; exit 2 ;;
esac
for f in "$build/veldrake" "$bosslib" "$preload"; do
  [[ -e "$f" ]] || { echo "pacing_probe: $f is missing; build $build first" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "pacing_probe: Xvfb is not installed" >&2; exit 2; }

work="$(mktemp -d /tmp/veldrake-probe.XXXXXX)"
xvfb_pid=""
wm_pid=""
bench_pid=""
cleanup() {
  [[ -n "$bench_pid" ]] && kill "$bench_pid" 2>/dev/null || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A run folder as a person lays one out: the bench, the boss it binds as
# libQuorvane.so, the images and a settings file with the chosen mode.
mkdir -p "$work/run"
cp "$build/veldrake" "$work/run/"
cp "$bosslib" "$work/run/libQuorvane.so"
cp -r "$build/Image" "$work/run/"
printf '[Veldrake]\nFpsFlag=0\nWindowMode=%d\n' "$window_mode" >"$work/run/setting.ini"

# A free display, told by Xvfb itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# A busy machine may take seconds to start it.
for _ in $(seq 600); do
  [[ -s "$work/display" ]] && break
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "pacing_probe: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
# Answering a client is what counts as started.
if command -v xdpyinfo >/dev/null; then
  answered=no
  for _ in $(seq 600); do
    if xdpyinfo >/dev/null 2>&1; then answered=yes; break; fi
    sleep 0.05
  done
  [[ $answered == yes ]] || { echo "pacing_probe: Xvfb on $DISPLAY does not answer" >&2; exit 1; }
fi
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  sleep 0.5  # openbox takes the screen over before the bench maps its window
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

cd "$work/run"
env VELDRAKE_PROBE_OUT="$work/probe.txt" VELDRAKE_PROBE_SPAWN_NS="$(date +%s%N)" \
  LD_PRELOAD="$preload" ./veldrake ./libQuorvane.so >"$work/bench.log" 2>&1 &
bench_pid=$!

# The first second holds the start-up; the CPU share is taken over the rest.
sleep 1
t0=$(date +%s%N); c0=$(cpu_ticks "$bench_pid")
sleep "$((seconds > 1 ? seconds - 1 : 1))"
t1=$(date +%s%N); c1=$(cpu_ticks "$bench_pid")

window=""
command -v xdotool >/dev/null && window=$(xdotool search --pid "$bench_pid" 2>/dev/null | head -n 1 || true)
if [[ -x "$closer" && -n "$window" ]]; then
  "$closer" "$window"
else
  kill -TERM "$bench_pid"  # SDL turns it into a quit, so the shutdown runs as usual
fi
status=0
for _ in $(seq 100); do
  kill -0 "$bench_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$bench_pid" 2>/dev/null; then
  echo "pacing_probe: the bench did not close within 10 s" >&2
  exit 1
fi
wait "$bench_pid" || status=$?
bench_pid=""
if [[ $status -ne 0 || ! -s "$work/probe.txt" ]]; then
  echo "pacing_probe: the bench ended with status $status" >&2
  cat "$work/bench.log" >&2
  exit 1
fi

value() { awk -v k="$1" '$1 == k { print $2 }' "$work/probe.txt"; }
echo "boss: $boss$([[ $boss == stress ]] && echo " (${VELDRAKE_STRESS_SHOTS:-4096} bullets)"), $mode, ${seconds} s on Xvfb $DISPLAY$([[ -n $wm_pid ]] && echo " with openbox"), $(value presents) passes"
echo "pass period: median $(value period_median_ms) ms, p99 $(value period_p99_ms) ms, max $(value period_max_ms) ms"
echo "cpu: $(value cpu_percent_of_one_core) % of one core (rusage between the first and last present);" \
  "$(awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" -v hz="$ticks" 'BEGIN { printf "%.1f", 100 * c / hz / (t / 1e9) }') %" \
  "from /proc/<pid>/stat over the last $((seconds > 1 ? seconds - 1 : 1)) s"
echo "start-up: $(value startup_to_first_present_ms) ms from spawn to the first presented frame"
echo "peak resident memory: $(value peak_resident_kb) kB"
echo "heap allocations from the 10th present on: $(value heap_allocations_after_present_10_outside_sdl)" \
  "on the bench's thread outside SDL's display calls, $(value heap_allocations_after_present_10_in_sdl_display_calls)" \
  "inside them (event pump, texture upload, clear, copy, present), $(value heap_allocations_after_present_10_other_threads) on other threads"
