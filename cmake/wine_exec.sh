#!/bin/bash
# Runs a Windows program under Wine in a private prefix, creating the prefix
# on first use:   wine_exec.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The program's standard streams and exit status are passed through.
# VELM_WINE_LOADER names the Wine loader when it is not the Debian one
# (scripts/lib/windows_tools.sh finds it and its server).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/windows_tools.sh"

if [[ $# -lt 2 ]]; then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
prefix=$(realpath -m "$1")  # Wine takes only an absolute prefix
shift

if ! loader=$(wine_loader); then
  echo "$0: no Wine loader found (install the wine64 package)" >&2
  exit 127
fi

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: console programs need neither, and without them Wine
# asks for no download when it creates the prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY

# Parallel test runs share the prefix; only one of them creates it, and the
# others wait until it is ready.
ready=$prefix/.velm-prefix-ready
if [[ ! -f $ready ]]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [[ ! -f $ready ]]; then
      "$loader" wineboot --init >/dev/null 2>&1 || true
      touch "$ready"
    fi
  ) 9>"$prefix/.velm-prefix-lock"
fi

# One Wine server serves the prefix for as long as programs keep coming
# (until 30 s after the last one): a program that starts while a server is
# shutting down may otherwise fail before it runs. Started when none runs;
# otherwise this call just finds the running one and returns.
if wineserver=$(wine_server); then
  "$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
fi

exec "$loader" "$@"
