#!/usr/bin/env bash
# Runs the Windows bench with the sample boss under Wine, in a window (or full
# screen) on a private Xvfb screen for a few seconds, and prints how it paced
# its passes, what it cost and how it started:
#   the median and 99th percentile pass period,
#   the CPU of the bench's process, and of Wine's own server, in percent of
#   one core,
#   the time from spawn to the first pass (the first frame's frame step).
# VELDRAKE_PROBE_KEEP=FILE keeps the pass periods, in the order they came, in FILE.
#
#   tools/wine_pacing_probe.sh [WINDOWS_BUILD] [SECONDS] [MODE]
#     WINDOWS_BUILD  a build folder of scripts/build-windows.sh (default
#                    build-windows/bench)
#     SECONDS        how long the bench runs after its first second (default 5)
#     MODE           window (default) or fullscreen
#
# The boss the bench loads is tools/pass_probe_boss.dll, which passes every
# call on to the real Quorvane.dll and notes the time of each pass; the
# window is closed with Alt+F4, so the bench shuts down normally and the
# stand-in writes its figures. The Wine prefix is WINEPREFIX, by default the
# one scripts/build-windows.sh made (build-windows/wine).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-windows/bench}"
[[ "$build" = /* ]] || build="$root/$build"
seconds="${2:-5}"
mode="${3:-window}"
case "$mode" in
  window) window_mode=1 ;;
  fullscreen) window_mode=0 ;;
  *) echo "wine_pacing_probe: MODE is window or fullscreen, not '$mode'" >&2; exit 2 ;;
esac
for f in "$build/veldrake.exe" "$build/Quorvane.dll" "$build/tools/pass_probe_boss.dll"; do
  [[ -e "$f" ]] || { echo "wine_pacing_probe: $f is missing; run scripts/build-windows.sh first" >&2; exit 2; }
done
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine}" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
[[ -d "$WINEPREFIX" ]] || { echo "wine_pacing_probe: no Wine prefix at $WINEPREFIX" >&2; exit 2; }

work="$(mktemp -d /tmp/veldrake-wine-probe.XXXXXX)"
xvfb_pid=""
wm_pid=""
bench_pid=""
cleanup() {
  [[ -n "$bench_pid" ]] && kill "$bench_pid" 2>/dev/null || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  if [[ -n "${VELDRAKE_PROBE_KEEP:-}" ]]; then cp "$work/periods.in-order" "$VELDRAKE_PROBE_KEEP" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

for f in "$build"/*.dll; do
  case "$(basename "$f")" in Quorvane.dll | StressBoss.dll) ;; *) cp "$f" "$work/" ;; esac
done
cp "$build/veldrake.exe" "$work/"
cp -r "$build/Image" "$work/"
cp "$build/Quorvane.dll" "$work/Quorvane.real.dll"
cp "$build/tools/pass_probe_boss.dll" "$work/Quorvane.dll"
printf '[Veldrake]\nWindowMode=%s\n' "$window_mode" >"$work/setting.ini"

display=":$((300 + $$ % 600))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY="$display"
if command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 0.5
fi

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)
wineserver_pid=$(pgrep -n -x 'wineserver64|wineserver' || true)

start_us=$(date +%s%6N)
(cd "$work" && exec "$wine" veldrake.exe Quorvane.dll 2>"$work/stderr.txt") &
bench_pid=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^DxLib$' 2>/dev/null | head -n 1 || true)
  [[ -n "$window" ]] && break
  sleep 0.05
done
[[ -n "$window" ]] || { echo "wine_pacing_probe: no window; stderr: $(cat "$work/stderr.txt")" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
[[ -n "$wineserver_pid" ]] || wineserver_pid=$(pgrep -n -x 'wineserver64|wineserver' || true)
b0=$(ticks "$bench_pid"); s0=$(ticks "${wineserver_pid:-0}"); t0=$(date +%s%6N)
sleep "$seconds"
b1=$(ticks "$bench_pid"); s1=$(ticks "${wineserver_pid:-0}"); t1=$(date +%s%6N)
xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
status=0
wait "$bench_pid" || status=$?
bench_pid=""
[[ $status == 0 ]] || { echo "wine_pacing_probe: the bench ended with $status" >&2; exit 1; }

# The periods between passes from the 11th on, sorted: the first few
# include the start.
tail -n +2 "$work/pass_times.txt" | awk 'NR > 1 { printf "%.3f\n", ($1 - prev) / 1000.0 } { prev = $1 }' |
  tail -n +11 >"$work/periods.in-order"
sort -n "$work/periods.in-order" >"$work/periods"
count=$(wc -l <"$work/periods")
[[ $count -gt 0 ]] || { echo "wine_pacing_probe: no passes were timed" >&2; exit 1; }
median=$(sed -n "$((count / 2 + 1))p" "$work/periods")
p99=$(sed -n "$((count * 99 / 100 + 1))p" "$work/periods")
first_us=$(head -n 1 "$work/pass_times.txt")
span_us=$((t1 - t0))
echo "mode $mode, $count passes measured"
echo "pass period median $median ms, p99 $p99 ms"
awk -v b="$((b1 - b0))" -v s="$((s1 - s0))" -v hz="$hz" -v span="$span_us" 'BEGIN {
  printf "CPU: bench %.1f %% of one core, wineserver %.1f %%\n", 100.0 * b / hz / (span / 1e6), 100.0 * s / hz / (span / 1e6) }'
echo "spawn to first pass $(( (first_us - start_us) / 1000 )) ms"
