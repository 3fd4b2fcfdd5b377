#!/usr/bin/env bash
# Sets everything up and converts a generated sample day: installs what the
# build needs, builds the program and the archive generator, generates a
# small day of TTP files, writes a settings file that points the program at
# it, runs the conversion with a summary file, and shows the two outputs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/cpc_name.sh

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target velm_convert_ttp ttp_generate

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/data"
host=000190101234
date=20120222

echo "== Generating a sample day in $demo/archive"
build/default/ttp_generate --out "$demo/archive" --host "$host" --date "$date" \
  --files 6 --timestamps 5 --interval 60 --devices 40 --disks 8

# The settings the program reads from the registry on Windows, in the
# registry export format (backslashes doubled inside quoted strings).
winpath() { printf '%s' "$1" | sed 's|\\|\\\\|g'; }
cat > "$demo/settings.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]
"DataDirectory"="$(winpath "$demo/data")"
"EMCDataDirectory"="$(winpath "$demo/archive")"
REG

echo "== Converting"
set +e
VELM_CONVERT_TTP_REGISTRY="$demo/settings.reg" build/default/velm_convert_ttp \
  -host "$host" -date "$date" -perf "$demo/summary.txt" -top 5 -verb
status=$?
set -e
echo "== Exit status $status (1 is success)"

cpc="$demo/data/$(cpc_name "$host" "$date")"
for output in "$cpc" "$demo/summary.txt"; do
  if [ -f "$output" ]; then
    echo "== $output: $(wc -l < "$output") lines, first 25:"
    head -n 25 "$output" | tr -d '\r'
  fi
done
[ "$status" -eq 1 ]
