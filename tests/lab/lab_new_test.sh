#!/usr/bin/env bash
# An install used through PATH alone, as an author with the package does:
# installs this build into a scratch prefix and, with only <prefix>/bin on
# PATH and no CMAKE_PREFIX_PATH, from a folder of its own:
#   - the two commands are links into the run folder; both answer
#     --version, and the bench reached through its link binds the boss
#     beside the real binary;
#   - `veldrake-lab new` makes a project that configures, builds and passes
#     its own ctest unchanged, CMake finding the package from PATH;
#   - `veldrake-lab check` and a headless `run` of it pass by their PATH
#     names.
#
#   lab_new_test.sh <build dir>
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <build dir>" >&2
    exit 2
fi
build_dir=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrake-lab-new.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "lab_new_test: $*" >&2
    exit 1
}

echo "== installing $build_dir into $prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "install failed"; }

# Nothing of the build or of the caller's settings: the prefix's bin/ and
# the system's own folders on PATH, a home of its own.
mkdir -p "$work/home" "$work/author"
as_author() {
    (cd "$work/author" && env -i HOME="$work/home" PATH="$prefix/bin:/usr/bin:/bin" TMPDIR="$work" "$@")
}

echo "== the commands on PATH"
for program in veldrake veldrake-lab; do
    link=$prefix/bin/$program
    [ -L "$link" ] || fail "$link is not a link"
    case $(readlink "$link") in /*) fail "$link points to an absolute path: $(readlink "$link")" ;; esac
    target=$(readlink -f "$link")
    [ -x "$target" ] && [ ! -L "$target" ] || fail "$link does not lead to a program ($target)"
    [ -f "$(dirname "$target")/libQuorvane.so" ] || fail "$program's link does not lead into the run folder"
    out=$(as_author "$program" --version) || fail "$program --version failed"
    [[ $out =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version printed: $out"
done
# Through its link the bench still binds the boss in the run folder: it
# gets as far as the start-up module, which is missing here.
status=0
as_author veldrake ./no-such-module.so 2>"$work/bench.err" || status=$?
[ "$status" -eq 255 ] || { cat "$work/bench.err" >&2; fail "the bench ended with $status"; }
grep -q 'cannot load the start-up module "./no-such-module.so"' "$work/bench.err" ||
    { cat "$work/bench.err" >&2; fail "the bench through its link did not get to the start-up module"; }

echo "== veldrake-lab new, built and tested as made"
as_author veldrake-lab new bosses/Mantis >"$work/new.log" 2>&1 ||
    { cat "$work/new.log" >&2; fail "veldrake-lab new failed"; }
project=$work/author/bosses/Mantis
[ -f "$project/Mantis.cpp" ] || fail "no Mantis.cpp in the new project"
# The README's commands, from the project's folder.
in_project() {
    (cd "$project" && env -i HOME="$work/home" PATH="$prefix/bin:/usr/bin:/bin" TMPDIR="$work" "$@")
}
in_project bash -c 'cmake -S . -B build && cmake --build build' >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "the new project does not build"; }
grep -q "Veldrake_DIR:PATH=$prefix/" "$project/build/CMakeCache.txt" ||
    fail "CMake did not find the package in $prefix"
status=0
in_project ctest --test-dir build >"$work/ctest.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/ctest.log" >&2; fail "the new project's tests fail as made"; }
for test in boss_build fight boss_check; do
    grep -qE "$test .*Passed" "$work/ctest.log" || { cat "$work/ctest.log" >&2; fail "no $test test passed"; }
done

echo "== check and a headless run by PATH names"
as_author veldrake-lab check "$project/build/libQuorvane.so" >"$work/check.log" 2>&1 ||
    { cat "$work/check.log" >&2; fail "veldrake-lab check failed on the new boss"; }
grep -q "all checks pass" "$work/check.log" || { cat "$work/check.log" >&2; fail "check did not pass"; }
as_author veldrake-lab run "$project/build/libQuorvane.so" --frames 600 --record "$work/fight.vrec" \
    >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "veldrake-lab run failed"; }
as_author veldrake-lab verify "$work/fight.vrec" "$project/build/libQuorvane.so" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "the run's recording does not verify"; }

echo "lab_new_test: ok"
