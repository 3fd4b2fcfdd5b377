#!/bin/bash
# Builds the Windows version (x86_64, mingw-w64) and runs its tests under
# Wine: every unit test through "ctest --preset windows", then the
# end-to-end tests of tests/windows/run_wine_e2e.sh. When the POSIX build
# exists (build/default, or the path in VELM_POSIX_EXE), the end-to-end
# tests also compare both builds' output files byte for byte.
#
# Installs what it needs and the machine lacks through
# scripts/install-deps.sh. VELM_WERROR=ON (as scripts/test.sh sets it)
# makes a warning in the program's own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/windows_tools.sh

# googletest: the Windows build compiles GoogleTest from its sources.
scripts/install-deps.sh "${windows_tools_packages[@]}" googletest
if ! windows_compiler_found || ! loader=$(wine_loader); then
  echo "no $windows_compiler or no Wine loader, even after installing ${windows_tools_packages[*]}" >&2
  exit 2
fi

wine_version=$("$loader" --version)
echo "== Windows build: x86_64-w64-mingw32, tests under $wine_version"

cmake --preset windows ${VELM_WERROR:+"-DVELM_WERROR=$VELM_WERROR"} >/dev/null
cmake --build --preset windows
# Under load Wine now and then fails a test program for reasons of its
# own: its server drops a client ("wine client error: ... Connection reset
# by peer"), or the program ends before its first line of output (seen in
# CI with 15 tests starting at once). A test that fails is therefore run
# once more, and fails the run only if it fails again; the native builds'
# tests run once.
if ! ctest --preset windows --repeat until-pass:2; then
  exit 1
fi

posix_exe=${VELM_POSIX_EXE:-build/default/velm_convert_ttp}
e2e_args=()
if [[ -x $posix_exe ]]; then
  e2e_args+=(--posix-exe "$posix_exe")
else
  echo "== no POSIX build at $posix_exe: the output files are not compared"
fi
bash tests/windows/run_wine_e2e.sh "${e2e_args[@]}" build/windows/velm_convert_ttp.exe

echo "Windows tests ran under Wine ($wine_version)"
