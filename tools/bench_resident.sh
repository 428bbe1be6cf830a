#!/usr/bin/env bash
# Runs the real bench with the sample boss in a window on a private Xvfb
# screen for a few seconds and prints its resident memory: VmRSS while it
# runs and VmHWM, the peak, which includes loading the images.
#
#   tools/bench_resident.sh [BUILD_DIR] [SECONDS]
#     BUILD_DIR  a build with the bench in it (default build-release)
#     SECONDS    how long the bench runs before it is read (default 3)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-release}"
[[ "$build" = /* ]] || build="$root/$build"
seconds="${2:-3}"
for f in "$build/veldrake" "$build/libQuorvane.so"; do
  [[ -e "$f" ]] || { echo "bench_resident: $f is missing; build $build first" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "bench_resident: Xvfb is not installed" >&2; exit 2; }

work="$(mktemp -d /tmp/veldrake-resident.XXXXXX)"
xvfb_pid=""
bench_pid=""
cleanup() {
  [[ -n "$bench_pid" ]] && kill "$bench_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run"
cp "$build/veldrake" "$build/libQuorvane.so" "$work/run/"
cp -r "$build/Image" "$work/run/"
printf '[Veldrake]\nFpsFlag=0\nWindowMode=1\n' >"$work/run/setting.ini"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "bench_resident: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
if command -v xdpyinfo >/dev/null; then
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
fi

cd "$work/run"
./veldrake ./libQuorvane.so >"$work/bench.log" 2>&1 &
bench_pid=$!
sleep "$seconds"
if ! kill -0 "$bench_pid" 2>/dev/null; then
  echo "bench_resident: the bench ended early" >&2
  cat "$work/bench.log" >&2
  exit 1
fi
awk '$1 == "VmRSS:" || $1 == "VmHWM:" { printf "%s %.1f MB\n", $1, $2 * 1024 / 1e6 }' "/proc/$bench_pid/status"
kill -TERM "$bench_pid"  # SDL turns it into a quit, so the shutdown runs as usual
wait "$bench_pid" || true
bench_pid=""
