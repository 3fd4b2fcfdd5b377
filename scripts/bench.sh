#!/usr/bin/env bash
# Measures the conversion of a large generated day against the floor of two
# plain line-scanning passes over the same files, how the time per input
# byte scales with the number of devices, and whether peak memory grows with
# the number of files. Also runs the micro-benchmarks of the hot routines.
#
# Usage: scripts/bench.sh [--runs N] [--no-micro] [--clean]
#   --runs N     timed runs per measurement (5; at least 3)
#   --no-micro   skip the micro-benchmarks
#   --clean      delete the cached generated days (build/bench-data) and exit
#
# Generated days are cached under build/bench-data, one folder per set of
# generator options, and reused by later runs. The large day takes about
# 1.35 GB, the scaling days about 0.6 GB together.
#
# Exit status: 0 when every target is met, 3 when one is missed, 1 when a
# step fails (build, generation, a conversion that does not succeed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=5
micro=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --no-micro) micro=0; shift ;;
    --clean) rm -rf "$root/build/bench-data"; echo "removed build/bench-data"; exit 0 ;;
    *) echo "usage: scripts/bench.sh [--runs N] [--no-micro] [--clean]" >&2; exit 2 ;;
  esac
done
if [ "$runs" -lt 3 ]; then echo "--runs must be at least 3" >&2; exit 2; fi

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

# ---------------------------------------------------------------------------
# Helpers

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.9g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# generate DEVICES FILES TIMESTAMPS: prints the folder of a cached day with
# those sizes (40 metrics, 2,000 disks, 60 s interval, seed 1), generating it
# first when it is not there yet.
generate() {
  local devices=$1 files=$2 timestamps=$3
  local dir="$data/ttp_d${devices}_m40_k2000_f${files}_t${timestamps}_i60_s1"
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    echo "   generating $devices devices, $files files x $timestamps timestamps ..." >&2
    "$bin/ttp_generate" --out "$dir" --host "$host" --date "$date" \
      --files "$files" --timestamps "$timestamps" --interval 60 \
      --devices "$devices" --metrics 40 --disks 2000 --seed 1 >&2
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
  "$runs runs per measurement (medians)"

# ---------------------------------------------------------------------------
# 1. The large day against the floor. The machine may be shared, so each
# conversion run is paired with a floor run right before it and the ratio is
# also taken pair by pair.

echo "== Large day: 16,000 devices x 40 metrics, 2,000 disks, 96 files x 4 timestamps"
large=$(generate 16000 96 4)
large_bytes=$(input_bytes "$large")
warm "$large"
pairs=""
for _ in $(seq "$runs"); do
  f=$(floor_once "$large")
  c=$(convert_once "$large")
  pairs+="$c $f"$'\n'
done
pairs=${pairs%$'\n'}
conv_s=$(column 1 <<< "$pairs" | median)
rss96=$(column 2 <<< "$pairs" | median)
conv_cpu=$(column 3 <<< "$pairs" | median)
floor_s=$(column 4 <<< "$pairs" | median)
floor_cpu=$(column 6 <<< "$pairs" | median)
pair_ratio=$(awk '{ print $1 / $4 }' <<< "$pairs" | median)
awk -v b="$large_bytes" -v c="$conv_s" -v f="$floor_s" -v r="$rss96" -v cc="$conv_cpu" \
  -v fc="$floor_cpu" -v pr="$pair_ratio" \
  -v cl="$(column 1 <<< "$pairs" | tr '\n' ' ')" -v fl="$(column 4 <<< "$pairs" | tr '\n' ' ')" 'BEGIN {
  printf "   input              %.1f MB in 96 files\n", b / 1e6
  printf "   conversion         %.3f s median wall, %.2f s CPU (runs: %s)\n", c, cc, cl
  printf "   floor (2 x wc -l)  %.3f s median wall, %.2f s CPU (runs: %s)\n", f, fc, fl
  printf "   ratio              %.2f x the floor (pair by pair: %.2f; CPU: %.2f)\n", c / f, pr, cc / fc
  printf "   throughput         %.1f MB/s of input\n", b / 1e6 / c
  printf "   peak RSS           %.1f MiB\n", r / 1024 }'
verdict "conversion within 4 x the floor" "$conv_s <= 4 * $floor_s"

# ---------------------------------------------------------------------------
# 2. Memory against the number of files: the first 24 files of the large day

echo "== Peak memory: 24 against 96 files of the large day"
quarter="$data/ttp_d16000_m40_k2000_f24of96_t4_i60_s1"
if [ ! -f "$quarter/.complete" ]; then
  rm -rf "$quarter"
  mkdir -p "$quarter/$host/interval"
  for n in $(seq 0 23); do
    ln -s "$large/$host/interval/${date}_$n.ttp" "$quarter/$host/interval/${date}_$n.ttp"
  done
  touch "$quarter/.complete"
fi
rss24=$(for _ in 1 2 3; do convert_once "$quarter"; done | column 2 | median)
awk -v a="$rss24" -v b="$rss96" 'BEGIN {
  printf "   peak RSS  24 files: %.1f MiB   96 files: %.1f MiB   (96/24: %.3f)\n", a / 1024, b / 1024, b / a }'
# The catalogue may still grow a little (devices that first report later in
# the day); allow that and the allocator's noise: 2 MiB or 5 %.
verdict "no memory growth with the number of files" "$rss96 <= $rss24 * 1.05 + 2048"

# ---------------------------------------------------------------------------
# 3. Scaling with the number of devices; the sizes take turns in each round.

echo "== Scaling: 2,000 / 8,000 / 32,000 devices, 40 metrics, 2,000 disks, 12 files x 4 timestamps"
sizes=(2000 8000 32000)
declare -A archive_of bytes_of per_byte
for devices in "${sizes[@]}"; do
  archive_of[$devices]=$(generate "$devices" 12 4)
  bytes_of[$devices]=$(input_bytes "${archive_of[$devices]}")
  warm "${archive_of[$devices]}"
done
scaling=""
for _ in $(seq "$runs"); do
  for devices in "${sizes[@]}"; do
    scaling+="$devices $(convert_once "${archive_of[$devices]}")"$'\n'
  done
done
for devices in "${sizes[@]}"; do
  rows=$(awk -v d="$devices" '$1 == d' <<< "$scaling")
  s=$(column 2 <<< "$rows" | median)
  cpu=$(column 4 <<< "$rows" | median)
  rss=$(column 3 <<< "$rows" | median)
  per_byte[$devices]=$(awk -v s="$s" -v b="${bytes_of[$devices]}" 'BEGIN { printf "%.4f", s * 1e9 / b }')
  awk -v d="$devices" -v s="$s" -v c="$cpu" -v b="${bytes_of[$devices]}" -v p="${per_byte[$devices]}" -v r="$rss" 'BEGIN {
    printf "   %6d devices  %6.1f MB  %6.3f s (CPU %6.2f s)  %6.3f ns/byte (CPU %6.3f)  %6.1f MB/s  peak RSS %5.1f MiB\n",
      d, b / 1e6, s, c, p, c * 1e9 / b, b / 1e6 / s, r / 1024 }'
done
awk -v a="${per_byte[2000]}" -v b="${per_byte[8000]}" -v c="${per_byte[32000]}" 'BEGIN {
  printf "   time per byte 8k/2k: %.3f   32k/2k: %.3f (target: at most 1.3)\n", b / a, c / a }'
verdict "time per byte at 32k devices within 1.3 x that at 2k" \
  "${per_byte[32000]} <= 1.3 * ${per_byte[2000]}"

# ---------------------------------------------------------------------------
# 4. Micro-benchmarks of the hot routines

if [ "$micro" -eq 1 ]; then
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
