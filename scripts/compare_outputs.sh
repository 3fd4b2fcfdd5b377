#!/usr/bin/env bash
# Compares the output files of this tree's engine with those of another
# commit's, byte for byte: the interval CPC file and the summary file of
# each day, converted once by the other commit's engine (its default number
# of workers) and by this tree's with 0, 1, 3 and 7 workers and, on a
# machine of more than eight processors, its default (one less than the
# processors). Prints one line per day, e.g.
#   t1440_d2000     identical (workers 0 1 3 7)
#   s_lf            DIFFER: summary at workers 0 1 3 7 (first difference at byte 812)
#
# Usage: scripts/compare_outputs.sh [--quick] [--keep] COMMIT
#   COMMIT   any commit-ish (a hash, HEAD~3, a branch): the engine to compare with
#   --quick  without the benchmark's day-shape matrix (its days take about
#            5 GB under build/bench-data and minutes to make)
#   --keep   keep the other commit's build and print where it is
# Environment: VELM_COMPARE_BASE_BUILD=DIR builds the other commit in DIR,
# or reuses what an earlier run (--keep) built there for the same commit;
# DIR is never deleted.
#
# The days: the fixture day (tests/fixtures/day) with -top 10 and -top 3;
# small generated days (CR LF and LF line ends, Symmetrix and Clariion, one
# timestamp per file, an irregular day, one file, 1440 files, sparse file
# indices); and the benchmark's day-shape matrix (scripts/bench.sh). The
# generated days are cached under build/bench-data, shared with
# scripts/bench.sh (scripts/lib/day_shapes.sh). The other commit is built
# in a temporary folder from its files (git archive), with velm_convert_day
# from this tree linked against its engine (scripts/lib/base_build.sh);
# this tree is built with the default preset.
#
# Exit status: 0 when every day's files are identical, 1 when one differs
# or a step fails (build, generation, a conversion that does not succeed),
# 2 for bad arguments.
set -euo pipefail
# A failure inside $(...) ends the script too.
shopt -s inherit_errexit
# A folder named relative to where the script was started from.
base_override=""
if [ -n "${VELM_COMPARE_BASE_BUILD:-}" ]; then base_override=$(realpath -m -- "$VELM_COMPARE_BASE_BUILD"); fi
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/day_shapes.sh
source scripts/lib/base_build.sh

usage="usage: scripts/compare_outputs.sh [--quick] [--keep] COMMIT"
quick=0
keep=0
commit=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --keep) keep=1; shift ;;
    -h|--help) echo "$usage"; exit 0 ;;
    -*) echo "unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
    *)
      if [ -n "$commit" ]; then echo "one commit only" >&2; echo "$usage" >&2; exit 2; fi
      commit=$1; shift ;;
  esac
done
if [ -z "$commit" ]; then echo "$usage" >&2; exit 2; fi
hash=$(base_resolve "$commit") || exit 2

# fail MESSAGE: ends the script with exit status 1.
fail() { echo "compare_outputs: $*" >&2; exit 1; }

# The other commit's build: kept when asked for or named by the caller.
if [ -n "$base_override" ]; then
  base_dir=$base_override
  keep_base=1
else
  base_dir=$(mktemp -d "${TMPDIR:-/tmp}/velm_compare_base.XXXXXX")
  keep_base=$keep
fi
runs_dir=$(mktemp -d "${TMPDIR:-/tmp}/velm_compare_runs.XXXXXX")
cleanup() {
  rm -rf "$runs_dir"
  if [ "$keep_base" -eq 0 ]; then rm -rf "$base_dir"; fi
}
trap cleanup EXIT

scripts/install-deps.sh
echo "building this tree (default preset) ..." >&2
build_log="$runs_dir/build.log"
if ! { cmake --preset default && cmake --build --preset default --target velm_convert_day ttp_generate; } \
    > "$build_log" 2>&1; then
  tail -n 30 "$build_log" >&2
  fail "the build of this tree failed"
fi
current_exe="$root/build/default/velm_convert_day"
base_exe=$(base_build "$root" "$hash" "$base_dir") || fail "no build of $commit to compare with"
if [ "$keep_base" -ne 0 ]; then
  echo "the build of $commit is in $base_dir (VELM_COMPARE_BASE_BUILD=$base_dir reuses it)" >&2
fi

day_cache="$root/build/bench-data"
day_generator="$root/build/default/ttp_generate"
mkdir -p "$day_cache"

# The worker counts this tree's engine converts each day with.
worker_counts=(0 1 3 7)
if [ $(($(nproc) - 1)) -gt 7 ]; then worker_counts+=($(($(nproc) - 1))); fi

# convert EXE DIR WORKERS: converts the day described by archive, host,
# date and top into DIR (DIR/data/ and DIR/summary.txt) with WORKERS
# workers (empty: the program's default). Prints nothing on success and the
# result code (or the exit status) otherwise, and fails then.
convert() {
  local exe=$1 dir=$2 workers=$3 printed status
  local -a extra=()
  [ -z "$workers" ] || extra=(--workers "$workers")
  rm -rf "$dir"
  mkdir -p "$dir/data"
  set +e
  printed=$("$exe" --archive "$archive" --host "$host" --date "$date" --data "$dir/data" \
    --perf "$dir/summary.txt" --top "$top" "${extra[@]}" 2>&1)
  status=$?
  set -e
  [ "$status" -eq 0 ] && return 0
  printf '%s\n' "${printed:-exit status $status}"
  return 1
}

# first_difference A B: prints where files A (the other commit's) and B
# (this tree's) first differ, nothing when they are identical.
first_difference() {
  local said
  said=$(cmp -- "$1" "$2" 2>&1) && return 0
  if [[ $said =~ differ:\ (byte|char)\ ([0-9]+) ]]; then
    printf 'first difference at byte %s' "${BASH_REMATCH[2]}"
  elif [[ $said =~ EOF\ on\ (.*)\ after\ (byte|char)\ ([0-9]+) ]]; then
    local who="this tree's"
    [ "${BASH_REMATCH[1]}" = "$1" ] && who="the other commit's"
    printf 'first difference at byte %s: %s file ends there' "$((BASH_REMATCH[3] + 1))" "$who"
  elif [[ $said =~ EOF\ on\ (.*)\ which\ is\ empty ]]; then
    local who="this tree's"
    [ "${BASH_REMATCH[1]}" = "$1" ] && who="the other commit's"
    printf "first difference at byte 1: %s file is empty" "$who"
  else
    printf '%s' "$said"
  fi
}

# compare_day NAME: converts the day described by archive, host, date and
# top with both builds, compares, and prints the day's line. Fails when the
# day is not identical.
compare_day() {
  local name=$1 result workers what where key
  local base_run="$runs_dir/base" run="$runs_dir/current"
  # Each difference, "file|where", with the worker counts that show it, in
  # the order found.
  local -a keys=() failures=()
  local -A workers_of=()
  if ! result=$(convert "$base_exe" "$base_run" ""); then
    printf '%-14s  FAILED: the conversion of %s ended with %s\n' "$name" "$commit" "$result"
    return 1
  fi
  for workers in "${worker_counts[@]}"; do
    if ! result=$(convert "$current_exe" "$run" "$workers"); then
      failures+=("this tree's conversion at workers $workers ended with $result")
      continue
    fi
    local -a found=()
    # The CPC files: the same names, the same bytes.
    # shellcheck disable=SC2012  # names the program made
    if [ "$(ls "$base_run/data")" != "$(ls "$run/data")" ]; then
      found+=("cpc|names: $(ls "$base_run/data" | paste -sd' ') against $(ls "$run/data" | paste -sd' ')")
    else
      for what in "$base_run/data"/*; do
        [ -e "$what" ] || continue
        where=$(first_difference "$what" "$run/data/${what##*/}")
        [ -z "$where" ] || found+=("cpc|$where")
      done
    fi
    where=$(first_difference "$base_run/summary.txt" "$run/summary.txt")
    [ -z "$where" ] || found+=("summary|$where")
    for key in "${found[@]}"; do
      [ -n "${workers_of[$key]:-}" ] || keys+=("$key")
      workers_of[$key]="${workers_of[$key]:-} $workers"
    done
    rm -rf "$run"
  done
  rm -rf "$base_run"
  if [ ${#keys[@]} -eq 0 ] && [ ${#failures[@]} -eq 0 ]; then
    printf '%-14s  identical (workers %s)\n' "$name" "${worker_counts[*]}"
    return 0
  fi
  local -a parts=("${failures[@]}")
  for key in "${keys[@]}"; do
    parts+=("${key%%|*} at workers${workers_of[$key]} (${key#*|})")
  done
  local joined
  joined=$(printf '%s; ' "${parts[@]}")
  printf '%-14s  DIFFER: %s\n' "$name" "${joined%; }"
  return 1
}

echo "comparing the output files of this tree with those of $commit (${hash:0:12})"
differing=0
# The fixture day, under the archive's Symmetrix folder.
archive="$root/tests/fixtures/day/archive/Symmetrix"
host=$day_default_host
date=$day_default_date
for top in 10 3; do
  compare_day "fixture_top$top" || differing=$((differing + 1))
done

top=10
names=("${day_small_names[@]}")
[ "$quick" -eq 1 ] || names+=("${day_matrix_names[@]}")
for name in "${names[@]}"; do
  # day_define in this shell: day_make runs in a subshell.
  day_define "$name"
  archive=$(day_make) || fail "could not make the day $name"
  host=$day_host
  date=$day_date
  compare_day "$name" || differing=$((differing + 1))
done

if [ "$differing" -ne 0 ]; then
  echo "$differing days differ from $commit's"
  exit 1
fi
echo "every day identical to $commit's"
