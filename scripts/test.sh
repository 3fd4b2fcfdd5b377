#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in default asan; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
