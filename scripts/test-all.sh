#!/usr/bin/env bash
# Installs what is missing, then builds the engine optimised with gcc with its tests, benchmarks and
# link-check programs (the "release" preset: gcc compiles every test source with the release flags,
# eight test files to a compiled unit, so a warning only gcc gives fails here too; its tests are not
# run) and the sanitizer build with clang (the "asan" preset), which runs every test and every fuzz
# target for a short bounded time. The sanitizer build keeps the engine at -O1 with the standard
# headers precompiled once a library and compiles the tests' own code unoptimised with a
# precompiled GoogleTest header, with line tables only, linked by lld into position-dependent
# programs (quicker to start); CTest starts one process per test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh --tests

jobs=${JOBS:-$(nproc)}
for preset in release asan; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
# The tests run against Debian's shared SDL (the sanitizer build's); the optimised engine is what
# users run, on the static SDL that loads its back ends on use: it shows the sample title in a
# window of a private X server and headless.
echo "=== release: the sample title in a window and headless"
(
  cd build/release/samples/hello
  SDL_AUDIODRIVER=dummy xvfb-run -a ./hello 30 >/dev/null
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./hello 30 >/dev/null
)
# The sanitizer's allocator stands in for glibc's: what the system heap does is checked here.
echo "=== release: the system heap"
ctest --preset release -R '^Memory$'
echo "=== asan: tests"
ctest --preset asan -j "$jobs"
