# shellcheck shell=bash
# shellcheck disable=SC2034  # variables for the sourcing script
# The tools of the Windows cross build, found the same way by every script
# that uses them: the mingw-w64 compiler that cmake/mingw-w64-x86_64.cmake
# names, and Wine's loader and server. Sourced; defines variables and
# functions only.
#
#   windows_tools_packages   the Debian packages that provide them, for
#                            scripts/install-deps.sh
#   windows_compiler_found   status 0 when the toolchain file's compiler is
#                            on the PATH
#   wine_loader              prints the Wine loader's path (VELM_WINE_LOADER
#                            when set, else Debian's, else wine64 or wine on
#                            the PATH); status 1 when there is none
#   wine_server              prints the path of the Wine server that goes
#                            with that loader; status 1 when there is none

# The compiler of cmake/mingw-w64-x86_64.cmake (CMAKE_CXX_COMPILER): the
# posix threads variant, which std::thread and GoogleTest need.
windows_compiler=x86_64-w64-mingw32-g++-posix

# g++-mingw-w64-x86-64-posix: that compiler; binutils-mingw-w64-x86-64
# comes with it (objdump, to list an .exe's DLLs); wine64: the loader and
# the server.
windows_tools_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)

windows_compiler_found() {
  command -v "$windows_compiler" >/dev/null
}

wine_loader() {
  local loader=${VELM_WINE_LOADER:-/usr/lib/wine/wine64}
  if [[ ! -x $loader ]]; then
    loader=$(command -v wine64 || command -v wine) || return 1
  fi
  printf '%s\n' "$loader"
}

# The server installed beside the loader serves it; a wineserver on the
# PATH is the fall-back.
wine_server() {
  local loader server
  loader=$(wine_loader) || return 1
  server=$(dirname "$loader")/wineserver
  if [[ ! -x $server ]]; then
    server=$(command -v wineserver) || return 1
  fi
  printf '%s\n' "$server"
}
