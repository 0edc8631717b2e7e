#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already present.
#   scripts/setup-deps.sh           what building the engine, its tools and the sample title and
#                                   running titles need (the "engine" build preset)
#   scripts/setup-deps.sh --tests   that, and what the tests, fuzz targets and benchmarks add (the
#                                   "engine-bench", "release" and "asan" presets)
# A package a test alone needs belongs in the second list: the first is what a user installs.
set -euo pipefail

build_packages=(
  # compilers and build tools
  cmake ninja-build g++ ccache pkg-config
  # unpacking Debian's SDL source for scripts/build-sdl2.sh
  dpkg-dev
  # libraries of the engine
  libsdl2-dev libjpeg62-turbo-dev libssl-dev libmpg123-dev unixodbc-dev
  # signing keys of the sample title's archive (and of one's own titles)
  openssl
  # documents and links that titles open with the desktop's handler (xdg-open)
  xdg-utils
  # the font tool (glyphs rendered by Pillow) and the face of the sample title's font, which the
  # text tests lay out too
  python3 python3-pil fonts-dejavu-core
  # the time zones that the time natives convert to (TZ, /etc/localtime)
  tzdata
)

test_packages=(
  # the sanitizer build and the fuzz targets (linked by lld, in half the time of the default linker)
  clang libclang-rt-14-dev lld
  # the cue-point peer tool that the sound tests build
  libsndfile1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 coreutils
  # what git would commit of the titles the README's steps make (the README steps' test)
  git
  # the Math natives' reference: IEEE float64 functions rounded to float32
  python3-numpy
  # geometry peer
  libgeos-dev
  # the JPEG benchmark's peer (TurboJPEG's own interface)
  libturbojpeg0-dev
  # the flood fill benchmark's peer (Leptonica's seed fill)
  libleptonica-dev
  # the HTTP benchmark's peer (libcurl's easy interface)
  libcurl4-openssl-dev
  # picture fixtures and blit peers
  imagemagick netpbm libjpeg-turbo-progs libpixman-1-dev
  # FLIC peer decoder; MP3 and MS ADPCM reference decoding
  ffmpeg
  # sound fixtures and reference decoding, MP3 encoding, cue points read and written by libsndfile
  sox lame
  # reference process start of the start-up benchmark; flock(1) for the single-instance test
  lua5.4 util-linux
  # a disk made in a file and attached through loop devices (partial files on a disk attached again)
  e2fsprogs mount
  # the tests' own FUSE file system (tools/flushfs), which records the flushes it receives and can
  # refuse renames that must not replace: trees moved onto FUSE
  fuse3 libfuse3-dev
  # the fastest plain interpreter the VM is compared with: LuaJIT with its compiler off
  luajit
  # peak resident size of a benchmark's child, measured away from the benchmark's own process
  time
  # instruction counts of both sides of the Vesko and Lua comparison
  valgrind
  # real windows for the window tests: a private X server, input driven from outside, screenshots
  xvfb xauth xdotool x11-apps
  # window properties (the title) read back by the Window natives' tests
  x11-utils
  # the file dialogs' program (a title without it gets every dialog cancelled), answered by the
  # File natives' tests on a private X server
  zenity
  # the clipboard driven from outside, and the pointer's cursor image read back (XFixes)
  xclip libxfixes-dev
  # database tests: the SQLite and PostgreSQL ODBC drivers, isql, a PostgreSQL server and psql that
  # the tests start themselves, pyodbc as a peer
  unixodbc libsqliteodbc odbc-postgresql postgresql python3-pyodbc
  # network peers: TCP and UDP echo and capture, an HTTP client and proxy to compare with
  socat curl tinyproxy
  # a terminal that the debugger's terminal front-end is driven in
  tmux
  # an independent HTML5 parser that reads the debugger's pages
  python3-html5lib
)

packages=("${build_packages[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/setup-deps.sh [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi

# SDL built from Debian's source as a static library whose back ends load on use (quicker start).
"$(dirname "$0")/build-sdl2.sh"
