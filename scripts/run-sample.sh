#!/usr/bin/env bash
# Installs what is missing, builds the release engine and the sample title "hello" (a signed PAN
# archive made by the build), and runs the title from its folder; it quits by itself after a few
# frames, with or without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target gorvax sample_hello
cd build/release/samples/hello
exec ./hello "$@"
