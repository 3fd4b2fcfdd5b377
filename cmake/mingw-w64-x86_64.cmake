# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64)
# whose programs run here under Wine (Debian: wine64).
#
# The posix threads variant of the compiler is used: GoogleTest and
# std::thread need its threading support. Everything is linked statically,
# so the .exe files run without any DLL beside them. The scripts look for
# this compiler, and for Wine, through scripts/lib/windows_tools.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELM_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every program the build runs (test discovery, the tests themselves) goes
# through Wine, in a prefix of its own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine_exec.sh;${CMAKE_BINARY_DIR}/wineprefix"
    CACHE STRING "Runs a Windows program of this build under Wine")
