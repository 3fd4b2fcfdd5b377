#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the build with
# ThreadSanitizer (the first pass runs worker threads), the Windows build under
# Wine, the release packages, and a bounded fuzzing run of every fuzz
# target.
#
# A compiler warning in the program's own code (app/, convert/, platform/,
# tools/) fails the build here: VELM_WERROR=ON makes it an error in these
# builds and in the Windows one, while a developer's build (the presets
# alone) only shows it, so that a newer compiler's new warning does not
# stop work. The tests' own code is kept free of warnings by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export VELM_WERROR=ON

for preset in default asan tsan; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "$preset" -DVELM_WERROR="$VELM_WERROR" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The Windows build, cross-compiled with mingw-w64: every unit test and the
# end-to-end tests run under Wine, and the outputs are compared byte for
# byte with those of the POSIX build above.
echo "== windows: cross build, tests under Wine"
bash tests/windows/run_windows_tests.sh

# The release packages, made from the two builds above (nothing is built
# again): the .deb unpacked and the Windows ZIP under Wine each convert the
# fixture day into the expected bytes with their example settings; lintian
# on the .deb and the manual page's linters.
echo "== packages: build them, then install and convert from them"
bash scripts/package.sh build/packages
bash tests/packaging/check_packages.sh build/packages

# A bounded fuzzing run of every fuzz target, one after the other (libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer): the whole
# conversion for a third of the time, the in-memory targets for the rest,
# the in-memory conversion's share ending with the replay of its inputs
# under AddressSanitizer; five minutes in all, the replay included. Any
# finding fails.
echo "== fuzz: every target and the replay, five minutes"
bash fuzz/run_fuzz.sh 300
