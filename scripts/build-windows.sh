#!/usr/bin/env bash
# Builds Veldrake for 64-bit Windows on Debian and tests it under Wine:
#
#   scripts/build-windows.sh            build, test, make the zip
#   scripts/build-windows.sh --no-tests build and make the zip only
#
# 1. the SDL2 family, freetype, libpng and libjpeg-turbo, cross-built with
#    MinGW-w64 from Debian's own source packages into build-windows/cache
#    (scripts/windows-libraries.sh; reused while their versions and build
#    recipe stay the same),
# 2. the bench, the sample boss and the tests (build-windows/bench, which is
#    the run folder: veldrake.exe, its DLLs, Quorvane.dll, Image/),
# 3. build-windows/veldrake-windows-x64.zip with CPack, unpacked beside it,
# 4. the unit tests under Wine, then the end-to-end tests under Wine on a
#    virtual X screen (tests/wine; the sample boss also from the unpacked
#    zip), in a Wine prefix of the build tree's own (build-windows/wine,
#    made here; the user's ~/.wine is never touched),
# 5. the boss template built from the unpacked zip, as an author would.
# VELDRAKE_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
jobs=${VELDRAKE_JOBS:-$(nproc)}
tests=1
case "${1:-}" in
  "") ;;
  --no-tests) tests=0 ;;
  *) echo "build-windows.sh: unknown option $1 (--no-tests)" >&2; exit 2 ;;
esac

step() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

scripts/install-deps.sh --windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake

step "libraries"
prefix=$(scripts/windows-libraries.sh "$out/cache" "$jobs" | tail -n 1)

step "the bench and its tests"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# A build folder made against other libraries keeps their paths in its cache.
if [[ -f $out/bench/CMakeCache.txt ]] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$prefix" "$out/bench/CMakeCache.txt"; then
  rm -rf "$out/bench"
fi
cmake -S . -B "$out/bench" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
  -DVELDRAKE_TESTS=$([[ $tests == 1 ]] && echo ON || echo OFF) -DVELDRAKE_BENCH=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$out/bench" -j"$jobs"

step "the zip"
(cd "$out/bench" && cpack -G ZIP >/dev/null)
mv "$out/bench/veldrake-windows-x64.zip" "$out/veldrake-windows-x64.zip"
rm -rf "$out/zip"
cmake -E make_directory "$out/zip"
(cd "$out/zip" && cmake -E tar xf "$out/veldrake-windows-x64.zip")
unpacked=$out/zip/veldrake-windows-x64

if [[ $tests == 1 ]]; then
  # Mono and Gecko are never asked for; a crash ends the program instead of
  # opening Wine's dialog, which would hang the run.
  export WINEPREFIX=$out/wine WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  if [[ ! -f $WINEPREFIX/.veldrake-prefix ]]; then
    step "a Wine prefix"
    rm -rf "$WINEPREFIX"
    (unset DISPLAY; "$wine" wineboot -i >/dev/null 2>&1)
    "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.veldrake-prefix"
  fi

  step "unit tests under Wine"
  (cd "$out/bench" && unset DISPLAY && ctest --output-on-failure)
  "$wineserver" -k 2>/dev/null || true

  step "end-to-end tests under Wine"
  cmake -S tests/wine -B "$out/wine-e2e" -DVELDRAKE_WINDOWS_BUILD="$out/bench" \
    -DVELDRAKE_WINEPREFIX="$WINEPREFIX" -DVELDRAKE_WINDOWS_ZIP="$unpacked" >/dev/null
  cmake --build "$out/wine-e2e" -j"$jobs"
  (cd "$out/wine-e2e" && ctest --output-on-failure)
  "$wineserver" -k 2>/dev/null || true
fi

# The boss template, built with MinGW against the unpacked zip as an author
# on Windows would build it; the DLL must export the six and nothing else.
step "the boss template from the zip"
rm -rf "$out/template"
cmake -S "$unpacked/boss-template" -B "$out/template" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$unpacked" >/dev/null
cmake --build "$out/template" -j"$jobs" >/dev/null
exports=$(x86_64-w64-mingw32-objdump -p "$out/template/Quorvane.dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -c 'DLL_' || true)
if [[ $exports != 6 ]]; then
  echo "build-windows.sh: the template's Quorvane.dll exports $exports of the six" >&2
  exit 1
fi

step "done: $out/veldrake-windows-x64.zip"
