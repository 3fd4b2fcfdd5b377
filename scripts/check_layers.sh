#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#
# The program is built in layers, each including only its own and lower
# ones, so that a unit can be read, tested and changed knowing only what is
# below it:
#
#   platform/   the operating system (includes nothing of the program)
#   convert/    the engine, in stages, lowest first:
#     0  convert/work/, convert/conversion.h, convert/powers_of_ten.h
#        (the thread pool, the request and result types, shared constants)
#     1  convert/catalogue/  the model: categories, metrics, instances
#     2  convert/ttp/        reading: blocks, lines, sections, numbers
#     3  convert/output/     writing: the two output files, the ranking
#     4  convert/rows/       evaluation of data rows into values and records
#     5  convert/*.{h,cc}    the passes and the driver that join the stages;
#        convert/check/      the check of a day, which reads as the passes do
#   app/        the command line (may include anything below it)
#
# tools/, tests/, bench/ and fuzz/ sit above all of these.
#
# Usage: scripts/check_layers.sh [ROOT]   (ROOT: the repository, by default
# the one this script is in). Prints each include against the order and
# exits 1 when there is any; exits 0 and prints a count otherwise.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# layer_of PATH: the layer number of a repository path (as included).
layer_of() {
  case "$1" in
    platform/*) echo 0 ;;
    convert/work/*|convert/conversion.h|convert/powers_of_ten.h) echo 10 ;;
    convert/catalogue/*) echo 11 ;;
    convert/ttp/*) echo 12 ;;
    convert/output/*) echo 13 ;;
    convert/rows/*) echo 14 ;;
    convert/check/*) echo 15 ;;
    convert/*/*) echo "unknown" ;;
    convert/*) echo 15 ;;
    app/*) echo 20 ;;
    *) echo "unknown" ;;
  esac
}

bad=0
checked=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  if [ "$own" = unknown ]; then
    echo "$file: in no layer (add its folder to scripts/check_layers.sh)"
    bad=1
    continue
  fi
  while IFS= read -r included; do
    checked=$((checked + 1))
    theirs=$(layer_of "$included")
    if [ "$theirs" = unknown ]; then
      echo "$file: includes \"$included\", which is in no layer"
      bad=1
    elif [ "$theirs" -gt "$own" ]; then
      echo "$file: includes \"$included\", a layer above its own"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(\(platform\|convert\|app\|tools\|tests\|bench\|fuzz\)\/[^"]*\)".*/\1/p' "$file")
done < <(find platform convert app -name '*.h' -o -name '*.cc' | sort)

if [ "$bad" -ne 0 ]; then
  echo "includes against the layers of scripts/check_layers.sh: see above"
  exit 1
fi
echo "layers: $checked includes checked, none against the order"
