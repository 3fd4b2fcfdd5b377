#!/usr/bin/env bash
# Measures the conversion of two generated days against the floor of two
# plain line-scanning passes over the same files: the regular large day and
# an irregular one (rows missing at random, late devices, numbers in every
# form the reader takes, junk fields, float and string fields, messy
# lines). Also how the time per input byte scales with the number of
# devices on both shapes, whether peak memory grows with the number of
# files, the Windows build under Wine against the native build on the
# irregular day, and the micro-benchmarks of the hot routines.
#
# Usage: scripts/bench.sh [--runs N] [--quick] [--only SECTIONS] [--no-micro] [--clean]
#   --runs N        timed runs per measurement (5; at least 3)
#   --quick         the two days against the floor only (--only large,irregular)
#   --only LIST     the sections to run, comma-separated, of: large,
#                   irregular, memory, scaling, windows, micro
#   --no-micro      skip the micro-benchmarks
#   --clean         delete the cached generated days (build/bench-data) and exit
#
# Generated days are cached under build/bench-data, one folder per set of
# generator options, and reused by later runs. The large day takes about
# 1.35 GB, the irregular day about 0.2 GB, the scaling days about 1.2 GB
# together. The Windows section builds the windows preset and runs its
# program under Wine in a private prefix (build/bench-data/wineprefix); it
# is skipped, with a message, when mingw-w64 or Wine is missing.
#
# Exit status: 0 when every target is met, 3 when one is missed, 1 when a
# step fails (build, generation, a conversion that does not succeed).
set -euo pipefail
# A failure inside $(...) ends the script too.
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)

runs=5
sections=large,irregular,memory,scaling,windows,micro
usage="usage: scripts/bench.sh [--runs N] [--quick] [--only SECTIONS] [--no-micro] [--clean]"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --quick) sections=large,irregular; shift ;;
    --only) sections="$2"; shift 2 ;;
    --no-micro) sections=${sections//micro/}; shift ;;
    --clean) rm -rf "$root/build/bench-data"; echo "removed build/bench-data"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then echo "--runs must be at least 3" >&2; exit 2; fi
for section in ${sections//,/ }; do
  case "$section" in
    large|irregular|memory|scaling|windows|micro) ;;
    *) echo "unknown section '$section'" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
# wants SECTION: true when SECTION is to run.
wants() { [[ ,$sections, == *,$1,* ]]; }

# /usr/bin/time (package "time") reports the peak resident memory of a run.
scripts/install-deps.sh time libbenchmark-dev
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin="$root/build/bench"
data="$root/build/bench-data"
out="$data/out"
host=000190101234
date=20120222
mkdir -p "$data"

# The two shapes of day, as generator options (besides the sizes).
regular_shape=(--metrics 40)
# 12 counter fields and 2 text fields per device row (rows of about 100 to
# 130 bytes); a handful of director categories of a few rows, System.
irregular_shape=(--metrics 14 --text-metrics 2 --directors 4 --ports 2
  --missing-rows 5 --late-devices 10 --number-forms 25 --junk-fields 2 --messy-lines 5)

# ---------------------------------------------------------------------------
# Helpers

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.9g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# generate SHAPE DEVICES FILES TIMESTAMPS [HOST]: prints the folder of a
# cached day of that shape (regular or irregular) and those sizes (2,000
# disks, 60 s interval, seed 1), generating it first when it is not there
# yet. The folder's name holds a hash of every generator option, which
# options.txt in it lists.
generate() {
  local shape=$1 devices=$2 files=$3 timestamps=$4 day_host=${5:-$host}
  local -a options
  if [ "$shape" = irregular ]; then options=("${irregular_shape[@]}"); else options=("${regular_shape[@]}"); fi
  options+=(--host "$day_host" --date "$date" --files "$files" --timestamps "$timestamps"
    --interval 60 --devices "$devices" --disks 2000 --seed 1)
  # The paths stay short: the program takes a limited archive path.
  local hash
  hash=$(printf '%s ' "${options[@]}" | md5sum | cut -c1-8)
  local dir="$data/${shape}_d${devices}_f${files}_t${timestamps}_$hash"
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    echo "   generating the $shape day of $devices devices, $files files x $timestamps timestamps ..." >&2
    "$bin/ttp_generate" --out "$dir" "${options[@]}" >&2
    printf '%s\n' "${options[*]}" > "$dir/options.txt"
    touch "$dir/.complete"
  fi
  printf '%s\n' "$dir"
}

# input_files ARCHIVE: the day's TTP files, one a line.
input_files() { ls -1 "$1/$host/interval/"*.ttp; }

input_bytes() { input_files "$1" | xargs cat | wc -c; }

# settings ARCHIVE: writes the settings file for a run over ARCHIVE and
# prints its path.
settings() {
  local reg="$data/settings.reg"
  mkdir -p "$out"
  # Forward slashes: the quoted strings need no escapes.
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\n'
    printf '"DataDirectory"="%s"\n' "$out"
    printf '"EMCDataDirectory"="%s"\n' "$1"
  } > "$reg"
  printf '%s\n' "$reg"
}

# warm ARCHIVE: reads the files once, so that every timed run finds them in
# the page cache.
warm() { input_files "$1" | xargs cat > /dev/null; }

# timed CMD...: runs CMD and prints "<wall s> <peak RSS KiB> <CPU s> <status>"
# (CPU: user and system time of CMD and its children).
timed() {
  local time_file="$data/time.txt" start end status
  start=$(date +%s%N)
  set +e
  /usr/bin/time -f '%M %U %S' -o "$time_file" "$@" > /dev/null 2>&1
  status=$?
  set -e
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v status="$status" 'END {
    printf "%.4f %d %.2f %d\n", ns / 1e9, $1, $2 + $3, status }' "$time_file"
}

# convert_once ARCHIVE: one timed conversion with a summary file; prints
# "<wall s> <peak RSS KiB> <CPU s>". Fails when the conversion does not
# succeed.
convert_once() {
  local archive=$1 reg line
  reg=$(settings "$archive")
  rm -f "$out"/*.cpc "$out"/summary.txt
  sync  # the previous run's output is on disk before this one starts
  line=$(VELM_CONVERT_TTP_REGISTRY="$reg" timed "$bin/velm_convert_ttp" \
    -host "$host" -date "$date" -perf "$out/summary.txt")
  # Exit status 1 is success.
  if [ "${line##* }" != 1 ]; then
    echo "conversion of $archive failed: exit status ${line##* }" >&2
    exit 1
  fi
  rm -f "$out"/*.cpc "$out"/summary.txt
  printf '%s\n' "${line% *}"
}

# floor_once ARCHIVE: one timed run of two plain line-counting passes over
# the day's files; prints "<wall s> <peak RSS KiB> <CPU s>".
floor_once() {
  local -a files
  mapfile -t files < <(input_files "$1")
  local line
  line=$(timed bash -c 'wc -l "$@" > /dev/null && wc -l "$@" > /dev/null' floor "${files[@]}")
  printf '%s\n' "${line% *}"
}

# column N: field N of every line on standard input.
column() { cut -d' ' -f"$1"; }

# pair_runs ARCHIVE: RUNS pairs of a floor run and a conversion run just
# after it, one pair a line: "<conversion: wall RSS CPU> <floor: wall RSS CPU>".
pair_runs() {
  local pairs="" f c
  for _ in $(seq "$runs"); do
    f=$(floor_once "$1")
    c=$(convert_once "$1")
    pairs+="$c $f"$'\n'
  done
  printf '%s' "$pairs"
}

# against_floor NAME ARCHIVE FILES TARGET: the day against the floor, as
# lines of the report, and the verdict on "conversion within TARGET x the
# floor". Sets conv_s and conv_rss (median wall time and peak RSS).
against_floor() {
  local name=$1 archive=$2 files=$3 target=$4
  local bytes pairs floor_s conv_cpu floor_cpu pair_ratio
  bytes=$(input_bytes "$archive")
  warm "$archive"
  pairs=$(pair_runs "$archive")
  conv_s=$(column 1 <<< "$pairs" | median)
  conv_rss=$(column 2 <<< "$pairs" | median)
  conv_cpu=$(column 3 <<< "$pairs" | median)
  floor_s=$(column 4 <<< "$pairs" | median)
  floor_cpu=$(column 6 <<< "$pairs" | median)
  pair_ratio=$(awk '{ print $1 / $4 }' <<< "$pairs" | median)
  awk -v b="$bytes" -v n="$files" -v c="$conv_s" -v f="$floor_s" -v r="$conv_rss" -v cc="$conv_cpu" \
    -v fc="$floor_cpu" -v pr="$pair_ratio" \
    -v cl="$(column 1 <<< "$pairs" | paste -sd' ')" -v fl="$(column 4 <<< "$pairs" | paste -sd' ')" 'BEGIN {
    printf "   input              %.1f MB in %d files\n", b / 1e6, n
    printf "   conversion         %.3f s median wall, %.2f s CPU (runs: %s)\n", c, cc, cl
    printf "   floor (2 x wc -l)  %.3f s median wall, %.2f s CPU (runs: %s)\n", f, fc, fl
    printf "   ratio              %.2f x the floor (pair by pair: %.2f) with %.2f s CPU (user+system) of the conversion\n", c / f, pr, cc
    printf "   throughput         %.1f MB/s of input, %.2f ns CPU per byte\n", b / 1e6 / c, cc * 1e9 / b
    printf "   peak RSS           %.1f MiB\n", r / 1024 }'
  verdict "$name: conversion within $target x the floor" "$conv_s <= $target * $floor_s"
}

# verdict NAME CONDITION: prints "   target NAME: met" or "... MISSED" and
# remembers a miss. CONDITION is an awk expression.
missed=0
verdict() {
  if awk "BEGIN { exit !($2) }"; then
    echo "   target $1: met"
  else
    echo "   target $1: MISSED"
    missed=1
  fi
}

echo "velm_convert_ttp benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores," \
  "$runs runs per measurement (medians); sections: $sections"

# ---------------------------------------------------------------------------
# 1. The two days against the floor. The machine may be shared, so each
# conversion run is paired with a floor run right before it and the ratio is
# also taken pair by pair.

large_rss=""
if wants large; then
  echo "== Large day: 16,000 devices x 40 metrics, 2,000 disks, 96 files x 4 timestamps"
  large=$(generate regular 16000 96 4)
  against_floor "large day" "$large" 96 3
  large_rss=$conv_rss
fi

irregular_rss=""
if wants irregular; then
  echo "== Irregular day: 8,000 devices x 12 counters and 2 text fields, 2,000 disks, 48 files x 4 timestamps"
  echo "   (5 % of the Devices and Disks rows missing per block, 10 % of the devices late, 25 % of the"
  echo "   numbers in other forms, 2 % junk fields, 5 % of the rows with messy lines)"
  irregular=$(generate irregular 8000 48 4)
  against_floor "irregular day" "$irregular" 48 4
  irregular_rss=$conv_rss
fi

# ---------------------------------------------------------------------------
# 2. Memory against the number of files: the first quarter of each day
# against all of it.

# first_files ARCHIVE N: prints the folder of a day made of the first N
# files of ARCHIVE (links), making it when it is not there yet.
first_files() {
  local archive=$1 n=$2
  local part="${archive}_first$n"
  if [ ! -f "$part/.complete" ]; then
    rm -rf "$part"
    mkdir -p "$part/$host/interval"
    for i in $(seq 0 $((n - 1))); do
      ln -s "$archive/$host/interval/${date}_$i.ttp" "$part/$host/interval/${date}_$i.ttp"
    done
    touch "$part/.complete"
  fi
  printf '%s\n' "$part"
}

# peak_rss ARCHIVE: the median peak RSS (KiB) of three conversions.
peak_rss() { for _ in 1 2 3; do convert_once "$1"; done | column 2 | median; }

# memory_check NAME ARCHIVE FILES ALL_RSS: peak memory of the first quarter
# of the files against all of them (ALL_RSS, measured here when empty).
memory_check() {
  local name=$1 archive=$2 files=$3 all=$4 quarter part
  quarter=$((files / 4))
  part=$(first_files "$archive" "$quarter")
  [ -n "$all" ] || all=$(peak_rss "$archive")
  part=$(peak_rss "$part")
  awk -v n="$name" -v q="$quarter" -v f="$files" -v a="$part" -v b="$all" 'BEGIN {
    printf "   %-13s peak RSS %3d files: %.1f MiB   %3d files: %.1f MiB   (ratio %.3f)\n", n, q, a / 1024, f, b / 1024, b / a }'
  # The catalogue may still grow a little (devices that first report later
  # in the day); allow that and the allocator's noise: 2 MiB or 5 %.
  verdict "$name: no memory growth with the number of files" "$all <= $part * 1.05 + 2048"
}

if wants memory; then
  echo "== Peak memory: a quarter of the files against all of them"
  memory_check "large day" "$(generate regular 16000 96 4)" 96 "$large_rss"
  memory_check "irregular day" "$(generate irregular 8000 48 4)" 48 "$irregular_rss"
fi

# ---------------------------------------------------------------------------
# 3. Scaling with the number of devices, on both shapes; the sizes take
# turns in each round.

# scaling SHAPE: time per byte at 2,000, 8,000 and 32,000 devices (12 files
# of 4 timestamps, the shape's other options), and the verdict.
scaling() {
  local shape=$1 devices rows s cpu rss
  local sizes=(2000 8000 32000) results=""
  local -A archive_of bytes_of per_byte cpu_per_byte
  for devices in "${sizes[@]}"; do
    archive_of[$devices]=$(generate "$shape" "$devices" 12 4)
    bytes_of[$devices]=$(input_bytes "${archive_of[$devices]}")
    warm "${archive_of[$devices]}"
  done
  for _ in $(seq "$runs"); do
    for devices in "${sizes[@]}"; do
      results+="$devices $(convert_once "${archive_of[$devices]}")"$'\n'
    done
  done
  for devices in "${sizes[@]}"; do
    rows=$(awk -v d="$devices" '$1 == d' <<< "$results")
    s=$(column 2 <<< "$rows" | median)
    cpu=$(column 4 <<< "$rows" | median)
    rss=$(column 3 <<< "$rows" | median)
    per_byte[$devices]=$(awk -v s="$s" -v b="${bytes_of[$devices]}" 'BEGIN { printf "%.4f", s * 1e9 / b }')
    cpu_per_byte[$devices]=$(awk -v s="$cpu" -v b="${bytes_of[$devices]}" 'BEGIN { printf "%.4f", s * 1e9 / b }')
    awk -v d="$devices" -v s="$s" -v c="$cpu" -v b="${bytes_of[$devices]}" -v p="${per_byte[$devices]}" -v r="$rss" 'BEGIN {
      printf "   %6d devices  %6.1f MB  %6.3f s (CPU %6.2f s)  %6.3f ns/byte (CPU %6.3f)  %6.1f MB/s  peak RSS %5.1f MiB\n",
        d, b / 1e6, s, c, p, c * 1e9 / b, b / 1e6 / s, r / 1024 }'
  done
  # The CPU time per byte tells the program's scaling from the machine's
  # load, which moves the wall time of the larger days more.
  awk -v a="${per_byte[2000]}" -v b="${per_byte[8000]}" -v c="${per_byte[32000]}" \
    -v ca="${cpu_per_byte[2000]}" -v cb="${cpu_per_byte[8000]}" -v cc="${cpu_per_byte[32000]}" 'BEGIN {
    printf "   time per byte 8k/2k: %.3f   32k/2k: %.3f (target: at most 1.3); CPU per byte 8k/2k: %.3f   32k/2k: %.3f\n",
      b / a, c / a, cb / ca, cc / ca }'
  verdict "$shape day: time per byte at 32k devices within 1.3 x that at 2k" \
    "${per_byte[32000]} <= 1.3 * ${per_byte[2000]}"
}

if wants scaling; then
  echo "== Scaling, regular shape: 2,000 / 8,000 / 32,000 devices, 40 metrics, 2,000 disks, 12 files x 4 timestamps"
  scaling regular
  echo "== Scaling, irregular shape: 2,000 / 8,000 / 32,000 devices, as the irregular day, 12 files x 4 timestamps"
  scaling irregular
fi

# ---------------------------------------------------------------------------
# 4. The Windows build under Wine against the native build, on the
# irregular day. Wine's start (and the program's 1,440 name probes per
# pass) is measured apart, on a day of one small file.

if wants windows; then
  echo "== Windows build under Wine against the native build, irregular day"
  loader=/usr/lib/wine/wine64
  [ -x "$loader" ] || loader=$(command -v wine64 || command -v wine || true)
  if ! command -v x86_64-w64-mingw32-g++ > /dev/null || [ -z "$loader" ]; then
    echo "   SKIPPED: mingw-w64 or Wine is missing" \
      "(apt-get install g++-mingw-w64-x86-64 wine64, or tests/windows/run_windows_tests.sh)"
  else
    cmake --preset windows > /dev/null
    cmake --build --preset windows --target velm_convert_ttp > /dev/null
    exe="$root/build/windows/velm_convert_ttp.exe"
    wine_exec="$root/cmake/wine_exec.sh"
    prefix="$data/wineprefix"
    wineserver_bin=$(dirname "$loader")/wineserver
    [ -x "$wineserver_bin" ] || wineserver_bin=$(command -v wineserver || true)
    export WINEDEBUG=-all
    # winpath PATH: the path as the Windows program sees it (drive Z: is /).
    winpath() { printf 'Z:%s' "${1//\//\\}"; }

    irregular=$(generate irregular 8000 48 4)
    small_host=000190109999
    small=$(generate regular 16 1 2 "$small_host")
    # One base folder holds both hosts' archives (links), so that one set
    # of settings serves both.
    base="$data/wine-base"
    mkdir -p "$base"
    ln -sfn "$irregular/$host" "$base/$host"
    ln -sfn "$small/$small_host" "$base/$small_host"
    wine_out="$data/out-wine"
    mkdir -p "$wine_out"
    # One Wine server for the whole section (ended at its end); the first
    # program creates the prefix.
    mkdir -p "$prefix"
    [ -z "$wineserver_bin" ] || WINEPREFIX=$prefix "$wineserver_bin" -p > /dev/null 2>&1 || true
    "$wine_exec" "$prefix" cmd /c exit 0 > /dev/null 2>&1 || true
    agent_key='HKLM\SOFTWARE\Quorvex\RIREririv'
    "$wine_exec" "$prefix" reg add "$agent_key" /v DataDirectory /t REG_SZ \
      /d "$(winpath "$wine_out")" /f > /dev/null 2>&1
    "$wine_exec" "$prefix" reg add "$agent_key" /v EMCDataDirectory /t REG_SZ \
      /d "$(winpath "$base")" /f > /dev/null 2>&1

    # wine_once HOST: one timed conversion by the Windows build; prints
    # "<wall s> <peak RSS KiB> <CPU s>" (CPU of the program's process; the
    # Wine server's is not counted).
    wine_once() {
      local line
      rm -f "$wine_out"/*.cpc "$wine_out"/summary.txt
      sync
      line=$(timed "$wine_exec" "$prefix" "$exe" -host "$1" -date "$date" \
        -perf "$(winpath "$wine_out/summary.txt")")
      if [ "${line##* }" != 1 ]; then
        echo "conversion of $1 under Wine failed: exit status ${line##* }" >&2
        exit 1
      fi
      printf '%s\n' "${line% *}"
    }

    # The same bytes as the native build's.
    warm "$irregular"
    wine_once "$host" > /dev/null
    reg=$(settings "$irregular")
    VELM_CONVERT_TTP_REGISTRY="$reg" "$bin/velm_convert_ttp" -host "$host" -date "$date" \
      -perf "$out/summary.txt" > /dev/null || true
    if cmp -s "$out/summary.txt" "$wine_out/summary.txt" &&
       cmp -s "$out/tuvo_${host}_2012Feb22_1.cpc" "$wine_out/tuvo_${host}_2012Feb22_1.cpc"; then
      echo "   output files: identical to the native build's"
    else
      echo "   output files: DIFFER from the native build's"
      missed=1
    fi
    rm -f "$out"/*.cpc "$out"/summary.txt

    pairs=""
    for _ in $(seq "$runs"); do
      n=$(convert_once "$irregular")
      w=$(wine_once "$host")
      pairs+="$w $n"$'\n'
    done
    pairs=${pairs%$'\n'}
    start=$(for _ in $(seq "$runs"); do wine_once "$small_host"; done | column 1 | median)
    wine_s=$(column 1 <<< "$pairs" | median)
    wine_cpu=$(column 3 <<< "$pairs" | median)
    native_s=$(column 4 <<< "$pairs" | median)
    native_cpu=$(column 6 <<< "$pairs" | median)
    pair_ratio=$(awk '{ print $1 / $4 }' <<< "$pairs" | median)
    awk -v w="$wine_s" -v wc="$wine_cpu" -v n="$native_s" -v nc="$native_cpu" -v s="$start" \
      -v pr="$pair_ratio" -v wl="$(column 1 <<< "$pairs" | paste -sd' ')" \
      -v nl="$(column 4 <<< "$pairs" | paste -sd' ')" 'BEGIN {
      printf "   Windows build      %.3f s median wall, %.2f s CPU (runs: %s)\n", w, wc, wl
      printf "   native build       %.3f s median wall, %.2f s CPU (runs: %s)\n", n, nc, nl
      printf "   Wine start         %.3f s median wall (a day of one small file)\n", s
      printf "   ratio              %.2f x the native build (pair by pair: %.2f); less Wine'\''s start: %.2f\n", w / n, pr, (w - s) / n }'
    verdict "Windows build under Wine within 2 x the native build" "$wine_s <= 2 * $native_s"
    [ -z "$wineserver_bin" ] || WINEPREFIX=$prefix "$wineserver_bin" -k > /dev/null 2>&1 || true
    rm -rf "$wine_out"
  fi
fi

# ---------------------------------------------------------------------------
# 5. Micro-benchmarks of the hot routines

if wants micro; then
  echo "== Micro-benchmarks"
  "$bin/bench/velm_micro_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|^Benchmark|^-' || true
fi

rm -rf "$out" "$data/time.txt" "$data/settings.reg"
if [ "$missed" -ne 0 ]; then
  echo "== A target was missed"
  exit 3
fi
echo "== Every target met"
