#!/usr/bin/env bash
# Installs what is missing, builds the release engine and runs it on the bundled sample title.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target gorvax
exec ./build/release/gorvax "$@"
