#!/usr/bin/env bash
# Builds the release packages into build/packages/ (or the folder given):
#   velm_convert_ttp-<version>-linux-<arch>.tar.gz   the Linux build
#   velm-convert-ttp_<version>-1_<arch>.deb           the same as a Debian package
#   velm_convert_ttp-<version>-win64.zip             the Windows cross build
# each with a .sha256 beside it. <version> is the one of the project() call
# in CMakeLists.txt.
#
# Usage: scripts/package.sh [OUTPUT_DIR]
#
# Configures and builds the presets "default" and "windows" (nothing is
# rebuilt when they are up to date, as in CI after the tests), then runs
# CPack on each. Installs with apt-get what it needs and the machine lacks.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root_dir/build/packages}")
cd "$root_dir"

# dpkg-dev and file: CPack finds the .deb's dependencies with them;
# googletest: the Windows build compiles GoogleTest from its sources.
scripts/install-deps.sh dpkg-dev file g++-mingw-w64-x86-64 googletest

for preset in default windows; do
  echo "== ${preset}: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

mkdir -p "$out"
# Packages of an earlier run (perhaps of another version) are removed.
rm -f "$out"/velm_convert_ttp-* "$out"/velm-convert-ttp_*
for preset in default windows; do
  echo "== ${preset}: packages"
  cpack --config "build/${preset}/CPackConfig.cmake" -B "$out"
done
# CPack's staging trees are no package.
rm -rf "$out/_CPack_Packages"
echo "== packages in $out:"
ls -l "$out"
