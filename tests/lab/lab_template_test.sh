#!/usr/bin/env bash
# The record-once, verify-in-CI loop as a boss author runs it: installs this
# build into a scratch prefix, builds bosses/template against the installed
# package, and runs the template's own tests (veldrake_add_boss_test on its
# committed recording, veldrake_add_boss_check). Then changes the boss's
# behaviour and expects the recorded fight to catch it.
#
#   lab_template_test.sh <build dir> <template source dir>
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <build dir> <template source dir>" >&2
    exit 2
fi
build_dir=$1
template_dir=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/veldrake-lab-template.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "lab_template_test: $*" >&2
    exit 1
}

echo "== installing $build_dir into $prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "install failed"; }
[ -n "$(find "$prefix" -type f -name veldrake-lab)" ] || fail "veldrake-lab was not installed"
[ -n "$(find "$prefix" -name VeldrakeBossTests.cmake)" ] || fail "VeldrakeBossTests.cmake was not installed"

# A copy, as an author starts from the installed template.
cp -r "$template_dir" "$work/boss"
rm -rf "$work/boss"/build*

build_and_test() {
    cmake -S "$work/boss" -B "$work/boss/build" -DCMAKE_PREFIX_PATH="$prefix" \
        >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
    cmake --build "$work/boss/build" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "build failed"; }
    ctest --test-dir "$work/boss/build" --output-on-failure >"$work/ctest.log" 2>&1
}

echo "== the template's own tests against the installed package"
build_and_test || { cat "$work/ctest.log" >&2; fail "the template's tests fail as shipped"; }
grep -q "fight .*Passed" "$work/ctest.log" || { cat "$work/ctest.log" >&2; fail "no fight test ran"; }
grep -q "boss_check .*Passed" "$work/ctest.log" || { cat "$work/ctest.log" >&2; fail "no check test ran"; }

echo "== a change of behaviour fails the recorded fight"
sed -i 's/s->dx = 1500;/s->dx = 1600;/' "$work/boss/template_boss.cpp"
grep -q 's->dx = 1600;' "$work/boss/template_boss.cpp" || fail "the template no longer sets s->dx = 1500"
if build_and_test; then
    cat "$work/ctest.log" >&2
    fail "the changed boss still passes the recorded fight"
fi
grep -q "differs: frame [0-9]*: .*: recorded [-0-9]*, now [-0-9]*" "$work/ctest.log" ||
    { cat "$work/ctest.log" >&2; fail "verify did not name the first difference"; }

echo "== recording anew makes it pass again"
cmake --build "$work/boss/build" --target fight_record >"$work/record.log" 2>&1 ||
    { cat "$work/record.log" >&2; fail "the fight_record target failed"; }
ctest --test-dir "$work/boss/build" --output-on-failure >"$work/ctest.log" 2>&1 ||
    { cat "$work/ctest.log" >&2; fail "the new recording does not verify"; }

echo "lab_template_test: ok"
