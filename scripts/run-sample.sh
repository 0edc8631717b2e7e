#!/usr/bin/env bash
# Installs what is missing, builds the release engine and the sample title "hello" (a signed PAN
# archive made by the build), and runs the title from its folder. With a display it opens its
# window and runs until the window is closed; without one it runs headless and quits by itself
# after a few frames. Arguments are passed to the title (a number: quit after that many frames).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target gorvax sample_hello
cd build/release/samples/hello
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-dummy}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  [ $# -gt 0 ] || set -- 60
fi
exec ./hello "$@"
