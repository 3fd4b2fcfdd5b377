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
# The Linux packages' program is built by the preset "package", as Debian
# builds a package's programs: optimised (Release), with the compiler and
# linker flags that dpkg-buildflags gives, every hardening feature on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all: stack protector, fortified C
# library calls, read-only relocations bound at start-up). The Windows
# package comes from the preset "windows" (nothing is rebuilt when it is up
# to date, as in CI after the tests); usage.txt is made by running its
# program under Wine. CPack then runs on each. Installs with apt-get what it
# needs and the machine lacks.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root_dir/build/packages}")
cd "$root_dir"
source scripts/lib/windows_tools.sh

# dpkg-dev: dpkg-buildflags, and with file, what CPack finds the .deb's
# dependencies with; googletest: the Windows build compiles GoogleTest from
# its sources.
scripts/install-deps.sh dpkg-dev file "${windows_tools_packages[@]}" googletest

# CMake takes no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go
# with the compiler's, as Debian's own CMake builds pass them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
deb_cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
deb_ldflags=$(dpkg-buildflags --get LDFLAGS)
werror=()
[[ -z ${VELM_WERROR:-} ]] || werror=(-DVELM_WERROR="$VELM_WERROR")
echo "== package: configure and build (CXXFLAGS: $deb_cxxflags; LDFLAGS: $deb_ldflags)"
cmake --preset package "${werror[@]}" -DCMAKE_CXX_FLAGS="$deb_cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$deb_ldflags" >/dev/null
cmake --build --preset package
echo "== windows: configure and build"
cmake --preset windows "${werror[@]}" >/dev/null
cmake --build --preset windows

mkdir -p "$out"
# Packages of an earlier run (perhaps of another version) are removed.
rm -f "$out"/velm_convert_ttp-* "$out"/velm-convert-ttp_*
for preset in package windows; do
  echo "== ${preset}: packages"
  cpack --config "build/${preset}/CPackConfig.cmake" -B "$out"
done
# CPack's staging trees are no package.
rm -rf "$out/_CPack_Packages"
echo "== packages in $out:"
ls -l "$out"
