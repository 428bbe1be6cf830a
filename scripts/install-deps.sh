#!/usr/bin/env bash
# Installs the Debian packages Veldrake needs that are not there yet.
#   scripts/install-deps.sh          what building and running the bench needs
#   scripts/install-deps.sh --tests  that, plus what the tests, benchmarks and fuzz
#                                    targets need (clang with libFuzzer for scripts/fuzz.sh)
#   scripts/install-deps.sh --package  that, plus what making and checking the Debian
#                                    package needs (scripts/check-package.sh)
#   scripts/install-deps.sh --windows  what scripts/build-windows.sh needs to cross-build
#                                    the bench for Windows and test it under Wine
# The flags may be combined.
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
for flag in "$@"; do
  case "$flag" in
    --tests)
      packages+=(libgtest-dev googletest libbenchmark-dev xvfb xauth xdotool openbox
                 x11-utils binutils clang libclang-rt-14-dev)
      # ImageMagick writes the image corpus and is the reference decoder it is held to.
      packages+=(imagemagick)
      # man reads the manual pages in their test.
      packages+=(man-db)
      ;;
    --package)
      # dpkg-shlibdeps for the package's dependencies, lintian, man for man -w.
      packages+=(dpkg-dev lintian man-db)
      ;;
    --windows)
      # MinGW-w64 builds the bench, its libraries and GoogleTest for 64-bit
      # Windows; Debian ships zlib for it. dpkg-dev unpacks the libraries'
      # source packages. clang and lld build a boss DLL the way MSVC names
      # its exports. Wine runs the tests; Xvfb, openbox and xdotool give
      # them a screen, a window manager and keys.
      packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev cmake make clang lld
                 wine64 googletest libgtest-dev xvfb xauth xdotool openbox x11-utils libx11-dev)
      ;;
    *) echo "install-deps.sh: unknown flag $flag (--tests, --package, --windows)" >&2; exit 2 ;;
  esac
done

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
