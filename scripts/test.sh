#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the build with
# ThreadSanitizer (the first pass runs worker threads), the Windows build under
# Wine, and a bounded fuzzing run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in default asan tsan; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The Windows build, cross-compiled with mingw-w64: every unit test and the
# end-to-end tests run under Wine, and the outputs are compared byte for
# byte with those of the POSIX build above.
echo "== windows: cross build, tests under Wine"
bash tests/windows/run_windows_tests.sh

# A bounded fuzzing run of every fuzz target, one after the other (libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer): the whole
# conversion for a third of the time, the in-memory targets for the rest,
# then the replay of the in-memory conversion's inputs under
# AddressSanitizer; at most five minutes in all. Any finding fails.
echo "== fuzz: every target, four minutes and the replay"
bash fuzz/run_fuzz.sh 240
