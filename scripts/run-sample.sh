#!/usr/bin/env bash
# Installs what building and running need, builds in build/engine/ the engine with its debugger
# front-end, the tools the README has a user run (vasm, pantool, cangen, flcgen, list_natives) and
# the sample titles "hello" and "netecho" (signed PAN archives made by the build), and runs hello
# from its folder. The run ends by itself, so that no title is left holding the one-title lock:
# after 300 frames in a window, or 60 without a display (the engine then runs headless by itself).
# Arguments are passed to the title instead (a number: quit after that many frames; no number: run
# until the window is closed). JOBS sets the number of parallel compiles (default: one fewer than
# the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cores=$(nproc)
jobs=${JOBS:-$((cores > 1 ? cores - 1 : 1))}
cmake --preset engine >/dev/null
cmake --build --preset engine -j "$jobs" --target gorvax drave sample_hello sample_netecho vasm pantool cangen flcgen \
  list_natives
cd build/engine/samples/hello
if [ $# -eq 0 ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    set -- 60
  else
    set -- 300
  fi
fi
exec ./hello "$@"
