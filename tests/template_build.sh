#!/usr/bin/env bash
# Checks the boss author's kit end to end, as an author would use it:
# installs a built bench into a scratch prefix, builds bosses/template out of
# tree against the installed package (with CMake, and with make through
# pkg-config when both are at hand), and checks that the library it makes is
# a boss the bench binds. With a built bench given, lays out a run folder
# with the bench and the new boss and has the dynamic linker resolve it; no
# window is opened.
#
#   template_build.sh <bench build dir> <template source dir> [<veldrake binary>]
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <bench build dir> <template source dir> [<veldrake binary>]" >&2
    exit 2
fi
build_dir=$1
template_dir=$2
bench=${3:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrake-template.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "template_build: $*" >&2
    exit 1
}

# The six operations the bench binds, as the linker names them.
exports=(
    "DLL_Create(int*, int*)"
    "DLL_GetGraphicPath()"
    "DLL_GetShotGraphicPath()"
    "DLL_Update(Boss*, Player*)"
    "DLL_UpdateShot(Boss*, Player*)"
    "DLL_Destroy(Boss*)"
)

check_boss_library() {
    local lib=$1
    [ -f "$lib" ] || fail "no $lib was built"
    local dynamic
    # Read whole first: with pipefail, grep -q leaving early would fail readelf.
    dynamic=$(readelf -d "$lib")
    grep -q 'Library soname: \[libQuorvane.so\]' <<<"$dynamic" ||
        fail "$lib does not carry the soname libQuorvane.so"
    local symbols
    symbols=$(nm -D --defined-only -C "$lib")
    for name in "${exports[@]}"; do
        grep -qF " $name" <<<"$symbols" || fail "$lib does not export $name"
    done
    # Hidden visibility: no code of the boss but the six is visible outside.
    local extra
    extra=$(nm -D --defined-only "$lib" | awk '$2 == "T" && $3 !~ /DLL_/ {print $3}')
    [ -z "$extra" ] || fail "$lib exports more than the six: $extra"
}

echo "== installing $build_dir into $prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "install failed"; }
header=$(find "$prefix" -path '*/include/veldrake/boss_plugin.h' | head -n 1)
[ -n "$header" ] || fail "boss_plugin.h was not installed under include/veldrake"
config=$(find "$prefix" -name VeldrakeConfig.cmake | head -n 1)
[ -n "$config" ] || fail "VeldrakeConfig.cmake was not installed"
[ -n "$(find "$prefix" -name VeldrakeConfigVersion.cmake)" ] || fail "no VeldrakeConfigVersion.cmake"
pc=$(find "$prefix" -name veldrake.pc | head -n 1)
[ -n "$pc" ] || fail "veldrake.pc was not installed"
installed_bench=$(find "$prefix" -type f -name veldrake | head -n 1)
[ -n "$installed_bench" ] || fail "the bench was not installed"
run_dir=$(dirname "$installed_bench")
[ -f "$run_dir/libQuorvane.so" ] || fail "the sample boss is not beside the installed bench"
[ -f "$run_dir/Image/quorvane_boss.png" ] || fail "the sample boss's images are not in $run_dir/Image"

# The author's guide and the pages it sends the reader to, installed side by
# side: every link of theirs (a picture, another page) must resolve there.
guide=$(find "$prefix" -path '*/doc/*/writing-a-boss.md' | head -n 1)
[ -n "$guide" ] || fail "the author's guide was not installed under share/doc"
doc_dir=$(dirname "$guide")
for page in writing-a-boss.md lab.md recording-format.md performance.md; do
    [ -f "$doc_dir/$page" ] || fail "$page was not installed beside the guide"
    while IFS= read -r target; do
        case $target in http://* | https://* | '#'*) continue ;; esac
        [ -f "$doc_dir/${target%%#*}" ] || fail "$page links to $target, which was not installed"
    done < <(grep -oE '\]\([^)]*\)' "$doc_dir/$page" | sed 's/^](//; s/)$//')
done
grep -q '](lab.md)' "$guide" || fail "the guide does not link to lab.md"

echo "== building the template with CMake against $prefix"
cmake -S "$template_dir" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "build failed"; }
boss=$work/cmake-build/libQuorvane.so
check_boss_library "$boss"
for image in template_boss.png template_shot.png; do
    [ -f "$work/cmake-build/Image/$image" ] || fail "the build did not lay out Image/$image"
done

if command -v make >/dev/null && command -v pkg-config >/dev/null; then
    echo "== building the template with make and pkg-config"
    cp -r "$template_dir" "$work/make-build"
    rm -rf "$work/make-build/build"
    PKG_CONFIG_PATH="$(dirname "$pc")" make -C "$work/make-build" >"$work/make.log" 2>&1 ||
        { cat "$work/make.log" >&2; fail "make failed"; }
    check_boss_library "$work/make-build/libQuorvane.so"
fi

# ldd -r performs every relocation, so a boss lacking one of the six shows
# up as an undefined symbol, exactly as the bench would fail to start.
check_resolves() {
    local binary=$1 folder=$2
    local out
    out=$(ldd -r "$binary" 2>&1) || { echo "$out" >&2; fail "ldd failed on $binary"; }
    if grep -qE 'not found|undefined symbol' <<<"$out"; then
        echo "$out" >&2
        fail "$binary does not resolve"
    fi
    grep -qF "libQuorvane.so => $folder/libQuorvane.so" <<<"$out" ||
        { echo "$out" >&2; fail "$binary does not take the boss beside it"; }
}

echo "== checking the installed run folder"
check_boss_library "$run_dir/libQuorvane.so"
check_resolves "$installed_bench" "$run_dir"

if [ -n "$bench" ]; then
    [ -x "$bench" ] || fail "no bench at $bench"
    echo "== swapping the template boss in beside $bench"
    run=$work/run
    mkdir -p "$run/Image"
    cp "$bench" "$run/veldrake"
    cp "$boss" "$run/libQuorvane.so"
    cp "$run_dir"/Image/*.png "$run/Image/"
    cp "$work/cmake-build/Image/"*.png "$run/Image/"
    check_resolves "$run/veldrake" "$run"

    # Where an X server can be started, run the swapped-in boss for real:
    # a window, a second of frames, a close as a window manager sends it.
    closer=$(dirname "$bench")/tests/close_window
    if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xdpyinfo >/dev/null && [ -x "$closer" ]; then
        echo "== running the template boss on the bench under Xvfb"
        printf '[Veldrake]\nWindowMode=1\n' >"$run/setting.ini"
        # A display number of our own, away from the low ones other servers
        # pick first (-displayfd races with them when tests run side by
        # side): one held by another server, or whose server dies at once,
        # is passed over for the next. -noreset: by default the server resets
        # whenever its last client leaves, and the probes below (xdpyinfo,
        # xdotool) leave while the bench may be in the middle of connecting,
        # which then fails as if there were no display.
        display=""
        for attempt in $(seq 0 19); do
            number=$(( 100 + ($$ % 700) + attempt * 7 ))
            [ -e "/tmp/.X$number-lock" ] && continue
            Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp -noreset 2>/dev/null &
            xvfb=$!
            for _ in $(seq 200); do
                kill -0 $xvfb 2>/dev/null || break
                xdpyinfo -display ":$number" >/dev/null 2>&1 && { display=":$number"; break; }
                sleep 0.05
            done
            if [ -n "$display" ] && kill -0 $xvfb 2>/dev/null; then break; fi
            display=""
            kill $xvfb 2>/dev/null || true
            wait $xvfb 2>/dev/null || true
        done
        [ -n "$display" ] || fail "Xvfb did not start on any display tried"
        (cd "$run" && DISPLAY=$display ASAN_OPTIONS=detect_leaks=0 ./veldrake ./libQuorvane.so 2>"$work/bench.err") &
        bench_pid=$!
        window=""
        for _ in $(seq 100); do
            window=$(DISPLAY=$display xdotool search --name '^DxLib$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
            sleep 0.1
        done
        [ -n "$window" ] || { kill $bench_pid $xvfb 2>/dev/null; cat "$work/bench.err" >&2; fail "no bench window with the template boss"; }
        sleep 1
        DISPLAY=$display "$closer" "$window" || fail "could not close the bench window"
        status=0
        wait $bench_pid || status=$?
        kill $xvfb 2>/dev/null || true
        [ "$status" -eq 0 ] || { cat "$work/bench.err" >&2; fail "the bench ended with $status running the template boss"; }
        [ ! -s "$work/bench.err" ] || { cat "$work/bench.err" >&2; fail "the bench complained running the template boss"; }
    fi
fi

echo "template_build: ok"
