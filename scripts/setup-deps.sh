#!/usr/bin/env bash
# Installs every Debian package the project builds and tests with, skipping those already present.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
  # libraries
  libsdl2-dev libjpeg62-turbo-dev libssl-dev libmpg123-dev unixodbc-dev
  # the cue-point peer tool that the sound tests build
  libsndfile1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 coreutils
  # geometry peer
  libgeos-dev
  # archive test keys and independent signatures
  openssl
  # picture fixtures and blit peers
  imagemagick netpbm libjpeg-turbo-progs libpixman-1-dev
  # FLIC peer decoder; MP3 and MS ADPCM reference decoding
  ffmpeg
  # sound fixtures and reference decoding, MP3 encoding, cue points read and written by libsndfile
  sox lame
  # reference process start of the start-up benchmark; flock(1) for the single-instance test
  lua5.4 util-linux
  # peak resident size of a benchmark's child, measured away from the benchmark's own process
  time
  # real windows for the window tests: a private X server, input driven from outside, screenshots
  xvfb xauth xdotool x11-apps
  # network peers: TCP and UDP echo and capture, an HTTP client and proxy to compare with
  socat curl tinyproxy
)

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
