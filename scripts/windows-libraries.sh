#!/usr/bin/env bash
# The libraries the Windows bench is built on, cross-built with MinGW-w64 from
# Debian's own source packages, into a prefix kept in the build tree:
#   scripts/windows-libraries.sh CACHE-DIR JOBS
# prints the prefix's path on its last line. The prefix is named by a key made
# of the pinned source versions, this recipe and the compiler's version, so a
# later run with the same key reuses it and a change of any of them builds
# anew. Sources are fetched with apt-get from the deb-src twins of the
# archives this machine already uses, through a sources list and state folders
# of our own: the machine's apt configuration is never touched.
set -euo pipefail

cache=$(realpath -m "$1")
jobs=$2
here=$(cd "$(dirname "$0")" && pwd)

# Pinned: the versions Debian 12 ships the Linux bench with (the archive no
# longer serves every newer security revision, so "newest" would break).
sources=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-image=2.6.3+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  freetype=2.12.1+dfsg-5+deb12u4
  libpng1.6=1.6.39-2+deb12u5
  libjpeg-turbo=1:2.1.5-2
)

cc=x86_64-w64-mingw32-gcc-posix
toolchain=$here/../cmake/mingw-w64-x86_64.cmake
key=$( { printf '%s\n' "${sources[@]}"; cat "$0" "$toolchain"; $cc --version | head -n 1; } |
       sha256sum | cut -c1-16)
prefix=$cache/libraries-$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

# ---- sources ----------------------------------------------------------------
src=$cache/sources
apt=$cache/apt
mkdir -p "$src"

# The folder one source package unpacks into: NAME-UPSTREAM.
unpacked_dir() {
  local name=${1%%=*} version=${1#*=}
  version=${version#*:}   # no epoch
  version=${version%-*}   # no Debian revision
  echo "$src/$name-$version"
}

# Every deb line of the machine's own Debian archives (the release's suites),
# as deb-src; other vendors' lists are left out, as they may have no sources.
write_source_lists() {
  local codename parts=$apt/sources.list.d
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  rm -rf "$apt" && mkdir -p "$parts" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+$codename(-[a-z]+)?[[:space:]]" \
      /etc/apt/sources.list | sed 's/^deb /deb-src /' >>"$apt/sources.list" || true
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    # deb822 stanzas are separated by blank lines; keep those whose suites
    # are the release's own.
    awk -v rel="$codename" '
      BEGIN { RS = ""; ORS = "\n\n" }
      {
        keep = 0; n = split($0, lines, "\n"); out = ""
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^Suites:/) {
            m = split(substr(line, 8), s, /[ \t]+/)
            for (j = 1; j <= m; j++) if (s[j] ~ ("^" rel "(-[a-z]+)?$")) keep = 1
          }
          if (line ~ /^Types:/) line = "Types: deb-src"
          if (line ~ /^Enabled:[ \t]*no/) keep = -1
          out = out line "\n"
        }
        if (keep == 1) printf "%s\n", out
      }' "$f" >"$parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    grep -E "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+$codename(-[a-z]+)?[[:space:]]" "$f" |
      sed 's/^deb /deb-src /' >"$parts/$(basename "$f")" || true
  done
}

apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" \
    -o APT::Sandbox::User=root "$@"
}

fetch_sources() {
  local missing=() s
  for s in "${sources[@]}"; do
    [[ -d $(unpacked_dir "$s") ]] || missing+=("$s")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Fetching the source packages: ${missing[*]}" >&2
  write_source_lists
  apt_private update >&2
  for s in "${missing[@]}"; do
    local dir; dir=$(unpacked_dir "$s")
    rm -rf "$dir.partial" && mkdir -p "$dir.partial"
    (cd "$dir.partial" && apt_private source "$s" >&2)
    # apt unpacks into NAME-UPSTREAM beside the downloaded files.
    mv "$dir.partial/$(basename "$dir")" "$dir"
    rm -rf "$dir.partial"
  done
}

# ---- builds -----------------------------------------------------------------
# Installed straight into the prefix (the libraries' CMake files keep their
# paths); the marker written last tells a finished prefix from a broken one.
build=$cache/build-$key
stage=$prefix

cmake_library() {
  local name=$1 dir=$2
  shift 2
  echo "Building $name for Windows" >&2
  cmake -S "$dir" -B "$build/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -Wno-dev "$@" >"$build/$name.log" 2>&1 ||
    { tail -n 40 "$build/$name.log" >&2; exit 1; }
  { cmake --build "$build/$name" -j"$jobs" && cmake --install "$build/$name"; } >>"$build/$name.log" 2>&1 ||
    { tail -n 40 "$build/$name.log" >&2; exit 1; }
}

fetch_sources
rm -rf "$build" "$stage"
mkdir -p "$build" "$stage"

dir_of() { unpacked_dir "$(printf '%s\n' "${sources[@]}" | grep "^$1=")"; }

# zlib is Debian's own Windows build (libz-mingw-w64-dev).
cmake_library libpng "$(dir_of libpng1.6)" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
cmake_library libjpeg-turbo "$(dir_of libjpeg-turbo)" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_TOOLS=OFF
cmake_library freetype "$(dir_of freetype)" -DBUILD_SHARED_LIBS=ON -DFT_REQUIRE_ZLIB=ON \
  -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
# The kit uses video, events, the keyboard, joysticks (real and virtual) and
# the software and OpenGL renderers; the rest is left out.
cmake_library SDL2 "$(dir_of libsdl2)" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_AUDIO=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_RENDER_D3D=OFF -DSDL_VULKAN=OFF
# BMP and TGA are decoded by SDL_image; its PNG and JPEG probes must answer
# as on Linux, so those are built on libpng and libjpeg, not stb_image.
cmake_library SDL2_image "$(dir_of libsdl2-image)" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
  -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF
cmake_library SDL2_ttf "$(dir_of libsdl2-ttf)" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF

rm -rf "$build"
# Prefixes built to an older recipe are of no more use.
for old in "$cache"/libraries-*; do
  [[ $old == "$prefix" ]] || rm -rf "$old"
done
printf '%s\n' "${sources[@]}" >"$prefix/.complete"
echo "$prefix"
