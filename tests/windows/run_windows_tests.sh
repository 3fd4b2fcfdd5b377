#!/bin/bash
# Builds the Windows version (x86_64, mingw-w64) and runs its tests under
# Wine: every unit test through "ctest --preset windows", then the
# end-to-end tests of tests/windows/run_wine_e2e.sh. When the POSIX build
# exists (build/default, or the path in VELM_POSIX_EXE), the end-to-end
# tests also compare both builds' output files byte for byte.
#
# Installs the cross compiler and Wine with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

wine_loader=/usr/lib/wine/wine64
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64)
[[ -x $wine_loader ]] || missing+=(wine64)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

wine_version=$("$wine_loader" --version)
echo "== Windows build: x86_64-w64-mingw32, tests under $wine_version"

cmake --preset windows >/dev/null
cmake --build --preset windows
# Wine's server can drop a client under load ("wine client error: ...
# Connection reset by peer"): a fault of the emulator, not of the program.
# When a run fails that way, the tests that failed run once more; any other
# failure stands.
ctest_log=build/windows/ctest-output.txt
if ! ctest --preset windows 2>&1 | tee "$ctest_log"; then
  if grep -q "wine client error" "$ctest_log"; then
    echo "== Wine's server dropped a test program: the failed tests run again"
    ctest --preset windows --rerun-failed
  else
    exit 1
  fi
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
