#!/usr/bin/env bash
# Installs what is missing, then builds and tests the release build and the sanitizer build,
# which also runs every fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh --tests

jobs=$(nproc)
for preset in release asan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in release asan; do
  echo "=== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done
