#!/usr/bin/env bash
# Runs veldrake-lab's window on the sample boss on a private Xvfb screen for
# a few seconds at x1 and prints how it paced its passes and what it cost:
#   the median and 99th percentile pass period (present to present),
#   the CPU the process used, in percent of one core and per pass.
# The session plays live (fire held), with the side panel on one tab.
#
#   tools/lab_pacing_probe.sh [BUILD_DIR] [SECONDS] [TAB] [SHOT]
#     BUILD_DIR  a build with the benchmarks (default build-release)
#     SECONDS    how long the lab runs after its first second (default 5)
#     TAB        inspector (default; the boss's 512 shots listed), graphs, or
#                export: the fight is first fast-forwarded for 3 s (some
#                1,400 frames), then the whole session is exported as an
#                MP4 clip (Ctrl+E, from the Files tab) while the fight plays
#                on; the pass periods then include the fast-forward's.
#                files: the same without the export, to compare with;
#                heat: the same with the heat layer shown (F7) instead
#     SHOT       a PNG of the whole window is written here at the end (optional)
#
# The preloaded library of tools/pacing_probe.sh (benchmarks/libpass_probe_preload.so)
# notes each SDL_RenderPresent, which the lab calls once per pass.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-release}"
[[ "$build" = /* ]] || build="$root/$build"
seconds="${2:-5}"
tab="${3:-inspector}"
shot="${4:-}"

preload="$build/benchmarks/libpass_probe_preload.so"
closer="$build/tests/close_window"
grabber="$build/tests/grab_window"
for f in "$build/veldrake-lab" "$build/libQuorvane.so" "$preload" "$closer" "$grabber"; do
  [[ -e "$f" ]] || { echo "lab_pacing_probe: $f is missing; build $build first" >&2; exit 2; }
done
case "$tab" in inspector | graphs | export | files | heat) ;; *) echo "lab_pacing_probe: TAB is inspector, graphs, export, files or heat" >&2; exit 2 ;; esac

work="$(mktemp -d /tmp/veldrake-lab-probe.XXXXXX)"
xvfb_pid=""
lab_pid=""
cleanup() {
  [[ -n "$lab_pid" ]] && kill "$lab_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run"
cp "$build/libQuorvane.so" "$work/run/"
cp -r "$build/Image" "$work/run/"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && [[ "$(tail -c1 "$work/display" | od -An -c | tr -d ' ')" == '\n' ]] && break
  sleep 0.05
done
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
ob_pid=$!
sleep 0.5

cd "$work/run"
env VELDRAKE_PROBE_OUT="$work/probe.txt" VELDRAKE_PROBE_SPAWN_NS="$(date +%s%N)" \
  LD_PRELOAD="$preload" "$build/veldrake-lab" "$work/run/libQuorvane.so" >"$work/lab.log" 2>&1 &
lab_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^veldrake-lab - ' 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "lab_pacing_probe: no window" >&2; cat "$work/lab.log" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
# The Graphs and Files tabs lie second and third in the side panel's tab bar.
[[ "$tab" == graphs ]] && xdotool mousemove --window "$window" 845 103 click 1
xdotool mousemove --window "$window" 900 600
xdotool keydown z

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The window's own thread is the process's first.
thread_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }
if [[ "$tab" == export || "$tab" == files || "$tab" == heat ]]; then
  xdotool keydown Tab
  sleep 3
  xdotool keyup Tab
  xdotool mousemove --window "$window" 897 103 click 1
  xdotool mousemove --window "$window" 900 600
  [[ "$tab" == export ]] && xdotool key ctrl+e
  [[ "$tab" == heat ]] && xdotool key F7
fi
sleep 1
t0=$(date +%s%N); c0=$(cpu_ticks "$lab_pid"); w0=$(thread_ticks "$lab_pid"); p0=$(date +%s%N)
sleep "$seconds"
t1=$(date +%s%N); c1=$(cpu_ticks "$lab_pid"); w1=$(thread_ticks "$lab_pid")
clips_then=$(ls "$work/run" | grep -c -E -- '-frames[0-9]+-[0-9]+\.(mp4|gif)$' || true)
xdotool keyup z
[[ -n "$shot" ]] && "$grabber" "$window" "$work/window.ppm" && cp "$work/window.ppm" "$shot"

"$closer" "$window"
for _ in $(seq 100); do
  kill -0 "$lab_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$lab_pid" || status=$?
lab_pid=""
kill "$ob_pid" 2>/dev/null || true
[[ $status -eq 0 && -s "$work/probe.txt" ]] || { echo "lab_pacing_probe: the lab ended with $status" >&2; cat "$work/lab.log" >&2; exit 1; }

value() { awk -v k="$1" '$1 == k { print $2 }' "$work/probe.txt"; }
passes=$(value presents)
echo "veldrake-lab on the sample boss, tab $tab, fire held, ${seconds} s on Xvfb $DISPLAY, $passes passes"
echo "pass period: median $(value period_median_ms) ms, p99 $(value period_p99_ms) ms, max $(value period_max_ms) ms"
awk -v c="$((c1 - c0))" -v t="$((t1 - t0))" -v hz="$ticks" \
  'BEGIN { share = c / hz / (t / 1e9); printf "cpu over the last %.1f s: %.1f %% of one core, %.2f ms a 17 ms pass\n", t / 1e9, 100 * share, share * 17 }'
# The window's thread apart from the others (a clip's export, the heat
# layer's gathering, SDL's and the encoders' own).
awk -v c="$((w1 - w0))" -v t="$((t1 - t0))" -v hz="$ticks" \
  'BEGIN { share = c / hz / (t / 1e9); printf "the window thread alone: %.1f %% of one core, %.2f ms a 17 ms pass\n", 100 * share, share * 17 }'
if [[ "$tab" == export ]]; then
  # A clip's file appears only once it is finished (a temporary before).
  if [[ "$clips_then" -eq 0 ]]; then
    echo "the export was still under way at the end of the measurement"
  else
    echo "the export had finished within the measurement: measure fewer seconds"
  fi
fi
