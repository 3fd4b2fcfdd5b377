#!/usr/bin/env bash
# Measures the conversion of generated days of several shapes against the
# floor of two plain line-scanning passes over the same files: the
# day-shape matrix below. Also whether peak memory grows with the number of
# files, how the time per input byte scales with the number of devices, the
# Windows build under Wine against the native build, the micro-benchmarks
# of the hot routines, the check of a day (--check) against a conversion's
# first pass and, with --against, another commit's build against this one.
#
# Usage: scripts/bench.sh [--runs N] [--quick] [--only LIST] [--against COMMIT]
#                         [--no-micro] [--clean]
#   --runs N           timed runs per measurement (5; at least 3)
#   --quick            the matrix days below 200 MB only (t1440_d200, t24_d200,
#                      t96_d200, t96_d2000), nothing else
#   --only LIST        what to run, comma-separated: sections (matrix, memory,
#                      scaling, windows, micro, check, against) and matrix
#                      days by name (--only t1440_d2000,i24_d2000 runs the
#                      matrix on those two; --only check,t24_d200 the check
#                      section alone on that day)
#   --against COMMIT   adds the section "against": COMMIT's engine (any
#                      commit-ish, built in Release under build/bench-data)
#                      and this tree's, runs taking turns, on t1440_d2000,
#                      i1440_d2000 and t24_d200 (on the days named in
#                      --only instead, when it names some: --only
#                      against,t96_d200 --against HEAD~1)
#   --no-micro         skip the micro-benchmarks
#   --clean            delete the cached generated days and builds
#                      (build/bench-data) and exit
#
# The matrix (seed 1; tidy days: 40 metrics; disks: a tenth of the devices,
# 2,000 for 16,000 devices):
#   t1440_d200, t1440_d2000   1440 files x 2 timestamps, 59 s apart, 200 / 2,000 devices
#   t24_d200, t24_d2000       24 files x 61 timestamps, 59 s apart, 200 / 2,000 devices
#   t96_d200, t96_d2000,      96 files x 4 timestamps, 60 s apart, 200 / 2,000 /
#   t96_d16000                16,000 devices (the large day of earlier runs)
#   i1440_d2000, i24_d2000    the irregular shape (12 counters and 2 text fields,
#                             rows missing, late devices, numbers in other forms,
#                             junk fields, messy lines), 2,000 devices, 200 disks,
#                             in the 1440 x 2 and 24 x 61 shapes
# Each is converted with -perf, each run paired with a floor run just before
# it; the targets, on the days of 100 MB or more: within 3 x the floor
# (tidy) or 4 x (irregular) and, on a machine of 2 processors, wall time at
# most 0.6 of the CPU time. A table of one row per day ends the report.
#
# Generated days are cached under build/bench-data, one folder per set of
# generator options (scripts/lib/day_shapes.sh, shared with
# scripts/compare_outputs.sh), and reused by later runs. The matrix takes
# about 5 GB, the scaling days about 1.2 GB. The Windows section builds the
# windows preset and runs its program under Wine in a private prefix
# (build/bench-data/wineprefix); it is skipped, with a message, when
# mingw-w64 or Wine is missing.
#
# Exit status: 0 when every target is met, 3 when one is missed, 1 when a
# step fails (build, generation, a conversion that does not succeed), 2 for
# bad arguments.
set -euo pipefail
# A failure inside $(...) ends the script too.
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/day_shapes.sh
source scripts/lib/base_build.sh
source scripts/lib/cpc_name.sh
source scripts/lib/windows_tools.sh

runs=5
all_sections=matrix,memory,scaling,windows,micro,check
only=""
quick=0
no_micro=0
against=""
usage="usage: scripts/bench.sh [--runs N] [--quick] [--only LIST] [--against COMMIT] [--no-micro] [--clean]"
arguments="$*"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs|--only|--against)
      if [ $# -lt 2 ]; then echo "$1 needs a value" >&2; echo "$usage" >&2; exit 2; fi
      case "$1" in
        --runs) runs=$2 ;;
        --only) only=$2 ;;
        --against) against=$2 ;;
      esac
      shift 2 ;;
    --quick) quick=1; shift ;;
    --no-micro) no_micro=1; shift ;;
    --clean) rm -rf "$root/build/bench-data"; echo "removed build/bench-data"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if ! [[ $runs =~ ^[0-9]+$ ]] || [ "$runs" -lt 3 ]; then echo "--runs must be at least 3" >&2; exit 2; fi

# The sections to run and the matrix days, in the matrix's order; the days
# of the section "against" (the three its targets name, unless days are
# named).
matrix_days=()
against_days=(t1440_d2000 i1440_d2000 t24_d200)
against_named=0
if [ -n "$only" ]; then
  sections=""
  declare -A named_day=()
  for item in ${only//,/ }; do
    case "$item" in
      matrix|memory|scaling|windows|micro|check) sections+=",$item" ;;
      against)
        if [ -z "$against" ]; then echo "the section 'against' needs --against COMMIT" >&2; exit 2; fi
        against_named=1 ;;
      *)
        if [[ " ${day_matrix_names[*]} " == *" $item "* ]]; then
          named_day[$item]=1
        else
          echo "'$item' is neither a section nor a matrix day (${day_matrix_names[*]})" >&2
          echo "$usage" >&2
          exit 2
        fi ;;
    esac
  done
  if [ ${#named_day[@]} -gt 0 ]; then
    [[ ,$sections, == *,matrix,* || ,$sections, == *,check,* || $against_named -eq 1 ]] ||
      sections+=",matrix"
    for name in "${day_matrix_names[@]}"; do
      [ -z "${named_day[$name]:-}" ] || matrix_days+=("$name")
    done
    against_days=("${matrix_days[@]}")
  fi
  # In the order they run.
  sections=$(for section in ${all_sections//,/ }; do
    [[ $sections, != *,$section,* ]] || echo "$section"; done | paste -sd,)
elif [ "$quick" -eq 1 ]; then
  sections=matrix
else
  sections=$all_sections
fi
if [ ${#matrix_days[@]} -eq 0 ]; then
  for name in "${day_matrix_names[@]}"; do
    day_define "$name"
    if [ "$quick" -eq 0 ] || [ "$day_mb" -lt 200 ]; then matrix_days+=("$name"); fi
  done
fi
[ "$no_micro" -eq 0 ] || sections=$(tr ',' '\n' <<< "$sections" | grep -vx micro | paste -sd, || true)
against_hash=""
if [ -n "$against" ]; then
  against_hash=$(base_resolve "$against") || exit 2
  sections=${sections:+$sections,}against
fi
# wants SECTION: true when SECTION is to run.
wants() { [[ ,$sections, == *,$1,* ]]; }

# /usr/bin/time (package "time") reports the peak resident memory of a run.
scripts/install-deps.sh time libbenchmark-dev
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

bin="$root/build/bench"
data="$root/build/bench-data"
out="$data/out"
host=$day_default_host
date=$day_default_date
mkdir -p "$data"
day_cache=$data
day_generator="$bin/ttp_generate"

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
# yet.
generate() {
  day_set "$1" "${5:-$host}" "$2" 2000 "$3" "$4" 60
  day_make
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

# verdict_word CONDITION: "met" or "MISSED" for the table (verdict has
# counted the miss already).
verdict_word() { if awk "BEGIN { exit !($1) }"; then echo met; else echo MISSED; fi; }

run_date=$(date -u '+%-d %B %Y, %H:%M UTC')
echo "velm_convert_ttp benchmark, $run_date, $(nproc) processors," \
  "$runs runs per measurement (medians); sections: $sections"

# ---------------------------------------------------------------------------
# 1. The day-shape matrix against the floor. The machine may be shared, so
# each conversion run is paired with a floor run right before it and the
# ratio is also taken pair by pair.

# The peak RSS (KiB) of each day measured here, for the memory section.
declare -A rss_of=()
table_rows=()

# matrix_day NAME: the day against the floor, as lines of the report, its
# verdicts and a row of the final table.
matrix_day() {
  local name=$1 archive files bytes pairs target
  local conv_s conv_rss conv_cpu floor_s floor_cpu pair_ratio pair_list
  day_define "$name"
  target=3
  [ "$day_kind" = tidy ] || target=4
  echo "== $name: $day_text"
  archive=$(day_make)
  files=$(input_files "$archive" | wc -l)
  bytes=$(input_bytes "$archive")
  warm "$archive"
  pairs=$(pair_runs "$archive")
  conv_s=$(column 1 <<< "$pairs" | median)
  conv_rss=$(column 2 <<< "$pairs" | median)
  conv_cpu=$(column 3 <<< "$pairs" | median)
  floor_s=$(column 4 <<< "$pairs" | median)
  floor_cpu=$(column 6 <<< "$pairs" | median)
  pair_ratio=$(awk '{ print $1 / $4 }' <<< "$pairs" | median)
  pair_list=$(awk '{ printf "%.2f\n", $1 / $4 }' <<< "$pairs" | paste -sd' ')
  rss_of[$name]=$conv_rss
  awk -v b="$bytes" -v n="$files" -v c="$conv_s" -v f="$floor_s" -v r="$conv_rss" -v cc="$conv_cpu" \
    -v fc="$floor_cpu" -v pr="$pair_ratio" -v pl="$pair_list" \
    -v cl="$(column 1 <<< "$pairs" | paste -sd' ')" -v fl="$(column 4 <<< "$pairs" | paste -sd' ')" 'BEGIN {
    printf "   input              %.1f MB in %d files\n", b / 1e6, n
    printf "   conversion         %.3f s median wall, %.2f s CPU (user+system) (runs: %s)\n", c, cc, cl
    printf "   floor (2 x wc -l)  %.3f s median wall, %.2f s CPU (runs: %s)\n", f, fc, fl
    printf "   ratio              %.2f x the floor; pair by pair %.2f (%s)\n", c / f, pr, pl
    printf "   wall / CPU         %.2f\n", c / cc
    printf "   CPU per byte       %.2f ns (%.1f MB/s of input)\n", cc * 1e9 / b, b / 1e6 / c
    printf "   peak RSS           %.1f MiB\n", r / 1024 }'
  # The targets, as the table's last column.
  local targets="none below 100 MB"
  if [ "$bytes" -ge 100000000 ]; then
    verdict "$name: conversion within $target x the floor" "$conv_s <= $target * $floor_s"
    targets="floor $target x: $(verdict_word "$conv_s <= $target * $floor_s")"
    if [ "$(nproc)" -eq 2 ]; then
      verdict "$name: wall at most 0.6 of CPU" "$conv_s <= 0.6 * $conv_cpu"
      targets+=", wall 0.6 of CPU: $(verdict_word "$conv_s <= 0.6 * $conv_cpu")"
    fi
  else
    echo "   (below 100 MB: no target)"
  fi
  table_rows+=("$(awk -v name="$name" -v b="$bytes" -v n="$files" -v c="$conv_s" -v cc="$conv_cpu" \
    -v f="$floor_s" -v pr="$pair_ratio" -v r="$conv_rss" -v t="$targets" 'BEGIN {
    printf "| %s | %.0f MB, %d files | %.3f s | %.2f s | %.3f s | %.2f / %.2f | %.2f | %.2f ns | %.1f MiB | %s |",
      name, b / 1e6, n, c, cc, f, c / f, pr, c / cc, cc * 1e9 / b, r / 1024, t }')")
}

if wants matrix; then
  for name in "${matrix_days[@]}"; do matrix_day "$name"; done
fi

# ---------------------------------------------------------------------------
# 2. Memory against the number of files: the first quarter of each
# 1440-file day (360 files) against all of it.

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

# memory_check NAME: peak memory of the first quarter of the day's files
# against all of them (measured by the matrix section when it ran the day).
memory_check() {
  local name=$1 archive files quarter part all
  day_define "$name"
  archive=$(day_make)
  files=$(input_files "$archive" | wc -l)
  quarter=$((files / 4))
  part=$(first_files "$archive" "$quarter")
  all=${rss_of[$name]:-}
  [ -n "$all" ] || all=$(peak_rss "$archive")
  part=$(peak_rss "$part")
  awk -v n="$name" -v q="$quarter" -v f="$files" -v a="$part" -v b="$all" 'BEGIN {
    printf "   %-12s peak RSS %4d files: %.1f MiB   %4d files: %.1f MiB   (ratio %.3f)\n", n, q, a / 1024, f, b / 1024, b / a }'
  # The catalogue may still grow a little (devices that first report later
  # in the day), and the allocator adds noise.
  verdict "$name: peak RSS of all files at most 1.1 x that of the first quarter" "$all <= 1.1 * $part"
}

if wants memory; then
  echo "== Peak memory: the first quarter of the files of the 1440-file days against all of them"
  memory_check t1440_d2000
  memory_check i1440_d2000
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
  echo "== Scaling, irregular shape: 2,000 / 8,000 / 32,000 devices, 2,000 disks, 12 files x 4 timestamps"
  scaling irregular
fi

# ---------------------------------------------------------------------------
# 4. The Windows build under Wine against the native build, on the
# 1440-file tidy day of 2,000 devices (t1440_d2000): the day that opens the
# most files. Wine's start is measured apart, as the time of a day of one
# small file (the program lists the day's folder once per pass, so that
# day costs little beside the start), and taken off the Windows build's
# time for the verdict. The Windows build's check (--check) is measured
# against its own first pass there too.

if wants windows; then
  echo "== Windows build under Wine against the native build, t1440_d2000"
  if ! windows_compiler_found || ! wine_loader > /dev/null; then
    echo "   SKIPPED: mingw-w64 or Wine is missing" \
      "(scripts/install-deps.sh ${windows_tools_packages[*]})"
  else
    cmake --preset windows > /dev/null
    cmake --build --preset windows --target velm_convert_ttp > /dev/null
    exe="$root/build/windows/velm_convert_ttp.exe"
    wine_exec="$root/cmake/wine_exec.sh"
    prefix="$data/wineprefix"
    wineserver_bin=$(wine_server || true)
    export WINEDEBUG=-all
    # winpath PATH: the path as the Windows program sees it (drive Z: is /).
    winpath() { printf 'Z:%s' "${1//\//\\}"; }

    day_define t1440_d2000
    wine_day=$(day_make)
    small_host=000190109999
    small=$(generate regular 16 1 2 "$small_host")
    # One base folder holds both hosts' archives (links), so that one set
    # of settings serves both.
    base="$data/wine-base"
    mkdir -p "$base"
    ln -sfn "$wine_day/$host" "$base/$host"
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

    # wine_run ARGS...: one timed run of the Windows build with ARGS; prints
    # "<wall s> <peak RSS KiB> <CPU s>" (CPU of the program's process; the
    # Wine server's is not counted). Fails unless the run succeeds.
    wine_run() {
      local line
      line=$(timed "$wine_exec" "$prefix" "$exe" "$@")
      if [ "${line##* }" != 1 ]; then
        echo "run of the Windows build ($*) failed: exit status ${line##* }" >&2
        exit 1
      fi
      printf '%s\n' "${line% *}"
    }

    # wine_once HOST: one timed conversion by the Windows build, with a
    # summary file.
    wine_once() {
      rm -f "$wine_out"/*.cpc "$wine_out"/summary.txt
      sync
      wine_run -host "$1" -date "$date" -perf "$(winpath "$wine_out/summary.txt")"
    }

    # The same bytes as the native build's.
    warm "$wine_day"
    wine_once "$host" > /dev/null
    reg=$(settings "$wine_day")
    VELM_CONVERT_TTP_REGISTRY="$reg" "$bin/velm_convert_ttp" -host "$host" -date "$date" \
      -perf "$out/summary.txt" > /dev/null || true
    if cmp -s "$out/summary.txt" "$wine_out/summary.txt" &&
       cmp -s "$out/$(cpc_name "$host" "$date")" "$wine_out/$(cpc_name "$host" "$date")"; then
      echo "   output files: identical to the native build's"
    else
      echo "   output files: DIFFER from the native build's"
      missed=1
    fi
    rm -f "$out"/*.cpc "$out"/summary.txt

    pairs=""
    for _ in $(seq "$runs"); do
      n=$(convert_once "$wine_day")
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
    verdict "Windows build under Wine within 1.5 x the native build, Wine's start excluded" \
      "$wine_s - $start <= 1.5 * $native_s"

    # The check against the first pass, both by the Windows build, each
    # pair in the other order than the one before (as in section 6).
    wine_first() {
      rm -f "$wine_out"/*.cpc
      sync
      wine_run -host "$host" -date "$date"
    }
    wine_check() {
      sync
      wine_run --check -host "$host" -date "$date"
    }
    pairs=""
    for run in $(seq "$runs"); do
      if [ $((run % 2)) -eq 1 ]; then
        f=$(wine_first)
        c=$(wine_check)
      else
        c=$(wine_check)
        f=$(wine_first)
      fi
      pairs+="$c $f"$'\n'
    done
    pairs=${pairs%$'\n'}
    check_s=$(column 1 <<< "$pairs" | median)
    first_s=$(column 4 <<< "$pairs" | median)
    awk -v cs="$check_s" -v fs="$first_s" -v cc="$(column 3 <<< "$pairs" | median)" \
      -v fc="$(column 6 <<< "$pairs" | median)" -v cr="$(column 2 <<< "$pairs" | median)" \
      -v fr="$(column 5 <<< "$pairs" | median)" 'BEGIN {
      printf "   check (Windows)    %.3f s median wall, %.2f s CPU, peak RSS %.1f MiB\n", cs, cc, cr / 1024
      printf "   first pass (Wind.) %.3f s median wall, %.2f s CPU, peak RSS %.1f MiB; check %.2f x\n", fs, fc, fr / 1024, cs / fs }'
    echo "                      pair by pair: $(awk '{ printf "%.2f\n", $1 / $4 }' <<< "$pairs" | paste -sd' ')"
    verdict "Windows build: the check within the first pass's wall time" "$check_s <= $first_s"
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

# ---------------------------------------------------------------------------
# 6. The check of a day (--check) against a conversion's first pass (a
# conversion without a summary file, which reads every file once), runs
# taking turns (each pair in the other order than the one before), on the
# matrix's days. The target: the check takes no longer than the first
# pass. A day of less than 50 MB takes a few tens of milliseconds either
# way, where one run in three is off by more than the difference: its pairs
# are at least nine.

# first_pass_once ARCHIVE: one timed conversion without a summary file;
# prints "<wall s> <peak RSS KiB> <CPU s>". Fails when it does not succeed.
first_pass_once() {
  local reg line
  reg=$(settings "$1")
  rm -f "$out"/*.cpc
  sync
  line=$(VELM_CONVERT_TTP_REGISTRY="$reg" timed "$bin/velm_convert_ttp" -host "$host" -date "$date")
  if [ "${line##* }" != 1 ]; then
    echo "conversion of $1 failed: exit status ${line##* }" >&2
    exit 1
  fi
  rm -f "$out"/*.cpc
  printf '%s\n' "${line% *}"
}

# check_once ARCHIVE: one timed check of the day; prints "<wall s> <peak RSS
# KiB> <CPU s>". Fails when the check says a conversion would not succeed.
check_once() {
  local reg line
  reg=$(settings "$1")
  sync  # as before a first pass: no write of an earlier run is pending
  line=$(VELM_CONVERT_TTP_REGISTRY="$reg" timed "$bin/velm_convert_ttp" --check -host "$host" -date "$date")
  if [ "${line##* }" != 1 ]; then
    echo "check of $1 failed: exit status ${line##* }" >&2
    exit 1
  fi
  printf '%s\n' "${line% *}"
}

if wants check; then
  echo "== The check (--check) against a conversion's first pass, runs taking turns"
  for name in "${matrix_days[@]}"; do
    day_define "$name"
    archive=$(day_make)
    warm "$archive"
    pairs=""
    pair_runs=$runs
    if [ "$(input_bytes "$archive")" -lt 50000000 ] && [ "$pair_runs" -lt 9 ]; then
      pair_runs=9
    fi
    # Each pair in the other order than the one before, so that neither
    # always runs right after the other (after its writes, say).
    for run in $(seq "$pair_runs"); do
      if [ $((run % 2)) -eq 1 ]; then
        first_run=$(first_pass_once "$archive")
        check_run=$(check_once "$archive")
      else
        check_run=$(check_once "$archive")
        first_run=$(first_pass_once "$archive")
      fi
      pairs+="$check_run $first_run"$'\n'
    done
    pairs=${pairs%$'\n'}
    check_s=$(column 1 <<< "$pairs" | median)
    first_s=$(column 4 <<< "$pairs" | median)
    awk -v name="$name" -v cs="$check_s" -v fs="$first_s" \
      -v cc="$(column 3 <<< "$pairs" | median)" -v fc="$(column 6 <<< "$pairs" | median)" \
      -v cr="$(column 2 <<< "$pairs" | median)" -v fr="$(column 5 <<< "$pairs" | median)" 'BEGIN {
      printf "   %-12s check %.3f s (CPU %.2f s, peak RSS %.1f MiB); first pass %.3f s (CPU %.2f s, %.1f MiB); %.2f x\n",
        name, cs, cc, cr / 1024, fs, fc, fr / 1024, cs / fs }'
    echo "                pair by pair: $(awk '{ printf "%.2f\n", $1 / $4 }' <<< "$pairs" | paste -sd' ')"
    verdict "$name: the check within the first pass's wall time" "$check_s <= $first_s"
  done
fi

# ---------------------------------------------------------------------------
# 7. Another commit's engine against this tree's (--against): the
# velm_convert_day of each, both in Release, runs taking turns (the other
# commit's first), so that both meet the machine in the same state.

# day_once EXE ARCHIVE: one timed conversion of ARCHIVE by the
# velm_convert_day EXE, with a summary file; prints "<wall s> <peak RSS
# KiB> <CPU s>". Fails when the conversion does not succeed.
day_once() {
  local exe=$1 archive=$2 line
  rm -rf "$out"
  mkdir -p "$out"
  sync
  line=$(timed "$exe" --archive "$archive" --host "$host" --date "$date" --data "$out" \
    --perf "$out/summary.txt")
  if [ "${line##* }" != 0 ]; then
    echo "conversion of $archive by $exe failed: exit status ${line##* }" >&2
    exit 1
  fi
  rm -rf "$out"
  printf '%s\n' "${line% *}"
}

if wants against; then
  echo "== $against (${against_hash:0:12}) against this tree: velm_convert_day of both, with -perf," \
    "runs taking turns"
  base_exe=$(base_build "$root" "$against_hash" "$data/base-${against_hash:0:12}")
  for name in "${against_days[@]}"; do
    day_define "$name"
    echo "-- $name: $day_text"
    archive=$(day_make)
    bytes=$(input_bytes "$archive")
    warm "$archive"
    pairs=""
    for _ in $(seq "$runs"); do
      old_run=$(day_once "$base_exe" "$archive")
      new_run=$(day_once "$bin/velm_convert_day" "$archive")
      pairs+="$new_run $old_run"$'\n'
    done
    pairs=${pairs%$'\n'}
    new_s=$(column 1 <<< "$pairs" | median)
    old_s=$(column 4 <<< "$pairs" | median)
    pair_list=$(awk '{ printf "%.2f\n", $1 / $4 }' <<< "$pairs" | paste -sd' ')
    awk -v b="$bytes" -v who="$against" -v ns="$new_s" -v os="$old_s" \
      -v nc="$(column 3 <<< "$pairs" | median)" -v oc="$(column 6 <<< "$pairs" | median)" \
      -v nr="$(column 2 <<< "$pairs" | median)" -v orss="$(column 5 <<< "$pairs" | median)" \
      -v nl="$(column 1 <<< "$pairs" | paste -sd' ')" -v ol="$(column 4 <<< "$pairs" | paste -sd' ')" \
      -v pr="$(awk '{ print $1 / $4 }' <<< "$pairs" | median)" -v pl="$pair_list" 'BEGIN {
      printf "   input              %.1f MB\n", b / 1e6
      printf "   %-18s %.3f s median wall, %.2f s CPU, peak RSS %.1f MiB (runs: %s)\n", who, os, oc, orss / 1024, ol
      printf "   %-18s %.3f s median wall, %.2f s CPU, peak RSS %.1f MiB (runs: %s)\n", "this tree", ns, nc, nr / 1024, nl
      printf "   ratio              %.2f of the wall time; pair by pair %.2f (%s); CPU %.2f\n", ns / os, pr, pl, nc / oc }'
    verdict "$name: wall at most 0.5 of $against's" "$new_s <= 0.5 * $old_s"
  done
fi

# ---------------------------------------------------------------------------
# The matrix as a table to paste into the README.

if [ ${#table_rows[@]} -gt 0 ]; then
  model=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
  echo "== The matrix, for the README"
  echo
  echo "$run_date, ${model:-an unknown processor}, $(nproc) processors" \
    "(\`scripts/bench.sh${arguments:+ $arguments}\`, medians of $runs runs):"
  echo
  echo "| day | input | wall | CPU | floor | ratio (median / pair by pair) | wall / CPU | CPU per byte | peak RSS | targets |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${table_rows[@]}"
  echo
fi

rm -rf "$out" "$data/time.txt" "$data/settings.reg"
if [ "$missed" -ne 0 ]; then
  echo "== A target was missed"
  exit 3
fi
echo "== Every target met"
