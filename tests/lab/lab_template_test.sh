#!/usr/bin/env bash
# The record-once, verify-in-CI loop as a boss author runs it: installs this
# build into a scratch prefix, builds bosses/template against the installed
# package, records its fight and runs its own tests (veldrake_add_boss_test,
# veldrake_add_boss_check, veldrake_add_boss_fairness_test). Then changes
# the boss and runs nothing but a plain `ctest`, as a CI job or an author
# before a commit does: the tests must build the changed boss themselves,
# fail, and print why without any flag.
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
boss=$work/boss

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
cp -r "$template_dir" "$boss"
rm -rf "$boss"/build*

# ctest as an author and a CI job run it: no build before it, no flags (nor
# their environment variable, should the outer run have it set).
# Its status is kept in $ctest_status, its output in ctest.log.
run_ctest() {
    ctest_status=0
    env -u CTEST_OUTPUT_ON_FAILURE ctest --test-dir "$boss/build" >"$work/ctest.log" 2>&1 || ctest_status=$?
}
expect_in_ctest() {
    grep -qE -- "$1" "$work/ctest.log" || { cat "$work/ctest.log" >&2; fail "$2"; }
}
record() {
    cmake --build "$boss/build" --target fight_record >"$work/record.log" 2>&1 ||
        { cat "$work/record.log" >&2; fail "the fight_record target failed"; }
}

echo "== configure and build as the template's comments say"
cmake -S "$boss" -B "$boss/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configure failed"; }
cmake --build "$boss/build" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "build failed"; }
# The default build type keeps debug information, so a crash in the boss
# shows its own lines in a debugger.
# (Read whole first: with pipefail, grep -q leaving early would fail readelf.)
sections=$(readelf -S "$boss/build/libQuorvane.so")
grep -q '\.debug_info' <<<"$sections" ||
    fail "the template's default build has no debug information"

echo "== the shipped recording verifies"
run_ctest
[ "$ctest_status" -eq 0 ] || { cat "$work/ctest.log" >&2; fail "the template's tests fail as shipped"; }
for test in boss_build fight boss_check fairness; do
    expect_in_ctest "$test .*Passed" "no $test test passed"
done

echo "== record the fight, then change the boss's speed and run only ctest"
record
run_ctest
[ "$ctest_status" -eq 0 ] || { cat "$work/ctest.log" >&2; fail "a fresh recording does not verify"; }
sed -i 's/s->dx = 1500;/s->dx = 1600;/' "$boss/template_boss.cpp"
grep -q 's->dx = 1600;' "$boss/template_boss.cpp" || fail "the template no longer sets s->dx = 1500"
run_ctest
[ "$ctest_status" -ne 0 ] || { cat "$work/ctest.log" >&2; fail "ctest passed the changed boss"; }
expect_in_ctest "fight .*Failed" "the fight test did not fail"
# A faster sway is still as fair.
expect_in_ctest "fairness .*Passed" "the fairness test failed on a boss as fair as before"
# Without --output-on-failure, the lines below come only from the report
# printed after the tests: the failing command, then verify's own words.
expect_in_ctest 'fight: `.*veldrake-lab verify .*` exited with status 1' "no summary of the failing test"
expect_in_ctest "differs: frame [0-9]+: .*: recorded [-0-9]+, now [-0-9]+" "the difference was not printed"

echo "== a boss that does not compile fails the build test, with the compiler's words"
cp "$boss/template_boss.cpp" "$work/template_boss.cpp.changed"
echo "this is not C++" >>"$boss/template_boss.cpp"
run_ctest
[ "$ctest_status" -ne 0 ] || { cat "$work/ctest.log" >&2; fail "ctest passed a boss that does not compile"; }
expect_in_ctest "boss_build .*Failed" "the build test did not fail"
expect_in_ctest "fight .*Not Run" "the fight ran on a stale build"
expect_in_ctest "template_boss.cpp:[0-9]+:[0-9]+: error" "the compiler's error was not printed"
cp "$work/template_boss.cpp.changed" "$boss/template_boss.cpp"

echo "== recording anew makes it pass again, with no report of the old failures"
record
run_ctest
[ "$ctest_status" -eq 0 ] || { cat "$work/ctest.log" >&2; fail "the new recording does not verify"; }
if grep -q "boss test.* failed" "$work/ctest.log"; then
    cat "$work/ctest.log" >&2
    fail "a passing run still reports failures of an earlier one"
fi

echo "== shots with hit boxes eight times as wide leave less room than the bound: the fairness test fails"
cp "$boss/template_boss.cpp" "$work/template_boss.cpp.fair"
sed -i 's/shot.hitWidth = shot.hitHeight = 6000;/shot.hitWidth = shot.hitHeight = 48000;/' "$boss/template_boss.cpp"
grep -q 'hitHeight = 48000;' "$boss/template_boss.cpp" || fail "the template no longer sets its shots' hit boxes to 6000"
run_ctest
[ "$ctest_status" -ne 0 ] || { cat "$work/ctest.log" >&2; fail "ctest passed the less fair boss"; }
expect_in_ctest "fairness .*Failed" "the fairness test did not fail"
# The report names the phase and the bound it breaks, with the rows.
expect_in_ctest "breaks +phase 1 \(frames 1.{1,3}180\): least room [0-9.]+ % at frame [0-9]+, less than --min-room 95" \
    "the broken bound was not printed"
expect_in_ctest "dodgeable +look-ahead +clearance" "the phases' rows were not printed"
cp "$work/template_boss.cpp.fair" "$boss/template_boss.cpp"

echo "lab_template_test: ok"
