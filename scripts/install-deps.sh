#!/usr/bin/env bash
# Installs the Debian packages Veldrake needs that are not there yet.
#   scripts/install-deps.sh          what building and running the bench needs
#   scripts/install-deps.sh --tests  that, plus what the tests, benchmarks and fuzz
#                                    targets need (clang with libFuzzer for scripts/fuzz.sh)
#   scripts/install-deps.sh --package  that, plus what making and checking the Debian
#                                    package needs (scripts/check-package.sh)
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
          libfontconfig-dev fonts-dejavu-core zlib1g-dev libpng-dev libjpeg-dev
          libcli11-dev libxxhash-dev nlohmann-json3-dev)
# The lab's window: Dear ImGui and the sources of its SDL back-ends; Xlib for its handlers.
packages+=(libimgui-dev libx11-dev)
# The lab's debugger: elfutils for debug information and backtraces; FFmpeg's
# libraries for video clips of a fight, and zstd to keep a GIF's frames on
# disk until its palette is known.
packages+=(libdw-dev libelf-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
           libzstd-dev)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev googletest libbenchmark-dev xvfb xauth xdotool openbox
             x11-utils binutils clang libclang-rt-14-dev)
  # ImageMagick writes the image corpus and is the reference decoder it is held to.
  packages+=(imagemagick)
  # man reads the manual pages in their test.
  packages+=(man-db)
fi
if [[ "${1:-}" == "--package" ]]; then
  # dpkg-shlibdeps for the package's dependencies, lintian, man for man -w.
  packages+=(dpkg-dev lintian man-db)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
