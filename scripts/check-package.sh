#!/usr/bin/env bash
# The Debian package end to end, on a machine where installing and removing
# it is fine (CI's): builds veldrake_<version>_amd64.deb and the tarball
# from build/, runs lintian on the package, installs it with apt-get, then
# as a user of its own with nothing but the package:
#   veldrake-lab new in a fresh folder, the project built and its ctest run,
#   veldrake-lab check and a headless run of it by their PATH names,
#   man -w for both pages and the completion loaded;
# then removes the package and checks that nothing of it is left. The
# tarball is unpacked and run from where it lies.
#
#   scripts/check-package.sh [BUILD_DIR]      (default build/, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
user=veldrake-package-check

fail() {
    echo "check-package: $*" >&2
    exit 1
}

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
if dpkg-query -W -f='${Status}' veldrake 2>/dev/null | grep -q 'install ok installed'; then
    fail "a veldrake package is installed already; remove it first (this check installs and removes its own)"
fi
scripts/install-deps.sh --package

echo "== cpack"
rm -f "$build"/veldrake_*.deb "$build"/veldrake-*.tar.gz
(cd "$build" && cpack -G DEB >cpack-deb.log && cpack -G TGZ >cpack-tgz.log) ||
    { cat "$build"/cpack-*.log >&2; fail "cpack failed"; }
debs=("$build"/veldrake_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single veldrake_<version>_amd64.deb"
deb=$(realpath "${debs[0]}")
tarball=$(ls "$build"/veldrake-*.tar.gz)
# (Read whole first: with pipefail, grep -q leaving early would fail the reader.)
contents=$(tar -tzf "$tarball")
grep -q '/bin/veldrake-lab$' <<<"$contents" || fail "the tarball has no bin/veldrake-lab"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2-2.0-0' <<<"$depends" || fail "the package's dependencies were not computed: $depends"
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-parsechangelog -l packaging/changelog -S Version) == "$version" ]] ||
    fail "packaging/changelog has no entry for version $version at its top"
[[ $(dpkg-deb -f "$deb" Recommends) == "cmake, g++" ]] || fail "the package does not recommend cmake and g++"

# A user with a home of its own; the package's files are all it is given.
id "$user" >/dev/null 2>&1 || $sudo useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
as_user() {
    $sudo runuser -u "$user" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}
work=$(as_user mktemp -d "$home/check.XXXXXX")
removed=0
cleanup() {
    [[ $removed -eq 1 ]] || $sudo apt-get purge -y -qq veldrake >/dev/null 2>&1 || true
    $sudo rm -rf "$work"
}
trap cleanup EXIT
$sudo cp "$deb" "$tarball" "$work/" && $sudo chown "$user" "$work/$(basename "$deb")" "$work/$(basename "$tarball")"

echo "== lintian"
# Errors and warnings fail; the package's overrides say why the ones left
# are meant so. Notes below that level are shown, not failed on.
as_user lintian --fail-on error,warning --display-info "$work/$(basename "$deb")" ||
    fail "lintian found errors or warnings"

echo "== the tarball, unpacked anywhere"
as_user tar -xzf "$work/$(basename "$tarball")" -C "$work"
unpacked=$work/$(basename "$tarball" .tar.gz)
as_user "$unpacked/bin/veldrake-lab" new "$work/Unpacked" >/dev/null ||
    fail "the unpacked tarball's veldrake-lab cannot make a project"
[[ -f $work/Unpacked/Unpacked.cpp ]] || fail "the tarball's lab made no Unpacked.cpp"
$sudo rm -rf "$unpacked" "$work/Unpacked"

echo "== apt-get install ./$(basename "$deb")"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg -L veldrake | sort >"$work/files.txt"

echo "== used as the author, with only the package"
as_user bash -euo pipefail -c '
    cd "$1"
    veldrake --version
    veldrake-lab --version
    veldrake-lab new mantis
    cd mantis
    cmake -S . -B build >/dev/null
    cmake --build build >/dev/null
    ctest --test-dir build --output-on-failure
    veldrake-lab check build/libQuorvane.so
    veldrake-lab run build/libQuorvane.so --frames 600 --no-draw
    veldrake-lab run build/libQuorvane.so --frames 60 --png-every 30 --out frames
    ls frames/*.png >/dev/null
    man -w veldrake-lab
    man -w veldrake
    source /usr/share/bash-completion/completions/veldrake-lab
    complete -p veldrake-lab
' _ "$work" || fail "the installed package did not work for its user"
grep -q "Veldrake_DIR:PATH=/usr/lib/cmake/Veldrake" "$work/mantis/build/CMakeCache.txt" ||
    fail "CMake did not find the package under /usr by itself"

echo "== apt-get purge veldrake"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq veldrake >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
removed=1
! dpkg-query -W -f='${Status}' veldrake 2>/dev/null | grep -q 'installed' || fail "veldrake is still installed"
# What is still there must be a folder another package holds.
left=0
while IFS= read -r path; do
    [[ -e $path || -L $path ]] || continue
    if [[ -d $path && ! -L $path ]] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
    echo "check-package: left behind: $path" >&2
    left=1
done <"$work/files.txt"
[[ $left -eq 0 ]] || fail "the package left files behind"

echo "check-package: ok"
