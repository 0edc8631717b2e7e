#!/usr/bin/env bash
# Installs what building and running need, builds the engine, its tools and the sample title
# "hello" (a signed PAN archive made by the build) in build/engine/, and runs the title from its
# folder. With a display it opens its window and runs until the window is closed; without one it
# runs headless and quits by itself after a few frames. Arguments are passed to the title (a
# number: quit after that many frames). JOBS sets the number of parallel compiles (default: one
# fewer than the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cores=$(nproc)
jobs=${JOBS:-$((cores > 1 ? cores - 1 : 1))}
cmake --preset engine >/dev/null
cmake --build --preset engine -j "$jobs" --target gorvax sample_hello
cd build/engine/samples/hello
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  [ $# -gt 0 ] || set -- 60
fi
exec ./hello "$@"
