#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time.
# Exits non-zero when any target finds anything (crash, sanitizer report,
# broken check or invariant, timeout, leak); each input that did it is left
# in build/fuzz/findings/ under the target's name.
#
# Usage: fuzz/run_fuzz.sh [--parallel] [--only TARGET] [SECONDS] [libFuzzer options...]
#   The targets are those of fuzz/CMakeLists.txt, with its options for each.
#   Without --parallel the targets run one after the other and SECONDS
#   (default 270) is the whole run's time, the replay below included: the
#   whole-conversion target (convert) gets a third of it, the in-memory
#   targets share the rest.
#   With --parallel every target runs at the same time, each for SECONDS,
#   one process each (for long runs; start it with nice on a shared
#   machine). --only runs one target (its name without "_fuzzer") for
#   SECONDS.
#   The in-memory conversion (conversion) is fuzzed without
#   AddressSanitizer; the inputs it keeps are then replayed under it, within
#   the target's time: half of it is kept for the replay, which stops
#   there if it has not finished (its line in the table says so).
#   New inputs go to build/fuzz/corpus/<target>; the seeds in
#   fuzz/corpus/<target> are only read. Each target's output is in
#   build/fuzz/logs/<target>.log; a table of runs, executions per second and
#   coverage ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

parallel=0
only=
while [ $# -gt 0 ]; do
  case $1 in
    --parallel) parallel=1; shift ;;
    --only) only=$2; shift 2 ;;
    *) break ;;
  esac
done
seconds=${1:-270}
shift || true

# clang, and libFuzzer's runtime, which Debian ships apart from clang.
scripts/install-deps.sh clang
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cc"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cc" -o "$probe/probe" 2>/dev/null; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  scripts/install-deps.sh "libclang-rt-${major}-dev"
  clang++ -fsanitize=fuzzer "$probe/probe.cc" -o "$probe/probe"
fi

cmake --preset fuzz >/dev/null
# Every target, in the order of fuzz/CMakeLists.txt, and its libFuzzer
# options, as that build lists them.
targets=()
declare -A options
while IFS=$'\t' read -r target target_options; do
  targets+=("$target")
  options[$target]=$target_options
done <build/fuzz/fuzz/fuzz_targets.txt
if [ -n "$only" ]; then
  if [ -z "${options[$only]+set}" ]; then
    echo "fuzz: no target '$only' (targets: ${targets[*]})" >&2
    exit 2
  fi
  targets=("$only")
fi
cmake --build --preset fuzz --target "${targets[@]/%/_fuzzer}"
# The in-memory conversion is fuzzed without AddressSanitizer, which makes
# it many times slower (every megabyte buffer of a conversion costs it a
# mapping of fresh memory); the inputs it keeps are then replayed under the
# build above.
fast=0
for target in "${targets[@]}"; do [ "$target" = conversion ] && fast=1; done
if [ "$fast" -eq 1 ]; then
  cmake --preset fuzz-fast >/dev/null
  cmake --build --preset fuzz-fast --target conversion_fuzzer
fi

out=build/fuzz
mkdir -p "$out/findings" "$out/logs"
# The whole-conversion target's scratch folders (one per fuzzing process)
# go here, in memory when the machine has /dev/shm, and are removed at the
# end even when a finding stopped a process before it could clean up.
scratch="$PWD/$out"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
work=$(mktemp -d "$scratch/velm_fuzz_run.XXXXXX")
trap 'rm -rf "$probe" "$work"' EXIT
export VELM_FUZZ_TMP="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Time of each target.
declare -A time
for target in "${targets[@]}"; do time[$target]=$seconds; done
if [ "$parallel" -eq 0 ] && [ "${#targets[@]}" -gt 1 ]; then
  whole=$((seconds / 3))
  rest=$(((seconds - whole) / (${#targets[@]} - 1)))
  for target in "${targets[@]}"; do time[$target]=$rest; done
  time[convert]=$whole
fi
# The replay under AddressSanitizer of the inputs that the in-memory
# conversion kept has half of that target's time: in a short run the
# target keeps hundreds of inputs, and replaying each under
# AddressSanitizer costs about as much as several fuzzing runs.
replay_time=0
if [ -n "${time[conversion]+set}" ]; then
  # At least a second each: libFuzzer and timeout take 0 for no limit.
  replay_time=$((time[conversion] / 2))
  [ "$replay_time" -ge 1 ] || replay_time=1
  time[conversion]=$((time[conversion] - replay_time))
  [ "${time[conversion]}" -ge 1 ] || time[conversion]=1
fi

# run TARGET [libFuzzer options...]: fuzzes one target; its status is the
# fuzzer's (for the in-memory conversion, that of the replay under
# AddressSanitizer when the fuzzing found nothing; a replay stopped at its
# time is no finding, and its log says it was interrupted).
run() {
  local target=$1
  shift
  mkdir -p "$out/corpus/$target"
  # The replay's log is there only when this run replayed.
  local replay_log=$out/logs/$target-asan-replay.log
  rm -f "$replay_log"
  local binary=$out/fuzz/${target}_fuzzer seeds=fuzz/corpus/$target
  if [ "$target" = conversion ]; then
    binary=build/fuzz-fast/fuzz/conversion_fuzzer
    seeds=fuzz/corpus/convert  # both conversion targets read the same input
  fi
  # shellcheck disable=SC2086
  "$binary" "$out/corpus/$target" "$seeds" \
    ${options[$target]} -max_total_time="${time[$target]}" -rss_limit_mb=2048 \
    -artifact_prefix="$out/findings/$target-" -print_final_stats=1 "$@" \
    >"$out/logs/$target.log" 2>&1 || return
  if [ "$target" = conversion ]; then
    # At its time the replay gets SIGINT, on which libFuzzer prints its
    # final statistics and ends (SIGKILL follows if it does not), and
    # timeout's status is 124: no finding.
    local replay_status=0
    # shellcheck disable=SC2086
    timeout --signal=INT --kill-after=10 "$replay_time" \
      "$out/fuzz/${target}_fuzzer" "$out/corpus/$target" "$seeds" -runs=0 \
      ${options[$target]} -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$target-asan-" \
      >"$replay_log" 2>&1 || replay_status=$?
    [ "$replay_status" -eq 124 ] || return "$replay_status"
  fi
}

declare -A status
# replay_note TARGET: what follows the fuzzing of TARGET, for its line.
replay_note() {
  if [ "$1" = conversion ]; then
    echo ", then its inputs replayed under AddressSanitizer for at most $replay_time s"
  fi
}
if [ "$parallel" -eq 1 ]; then
  declare -A pids
  for target in "${targets[@]}"; do
    echo "fuzz: $target for ${time[$target]} s (in parallel)$(replay_note "$target")"
    run "$target" "$@" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status[$target]=0
    wait "${pids[$target]}" || status[$target]=$?
  done
else
  for target in "${targets[@]}"; do
    echo "fuzz: $target for ${time[$target]} s$(replay_note "$target")"
    status[$target]=0
    run "$target" "$@" || status[$target]=$?
  done
fi

# The table: status, inputs run, executions per second and the coverage
# libFuzzer last reported (cov: edges reached); after the in-memory
# conversion, the line of its replay under AddressSanitizer: how many of
# the inputs it kept were replayed (all of them, or as many as its time
# allowed).
# table_line NAME STATUS LOG [NOTE]: one line of the table.
table_line() {
  local runs speed cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$3" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$3" | tail -1)
  # A replay stopped before its end has no coverage line.
  cov=$(grep -o 'cov: [0-9]*' "$3" | tail -1 | cut -d' ' -f2 || true)
  printf '%-16s %6s %12s %8s %6s%s\n' "$1" "$2" "${runs:--}" "${speed:--}" "${cov:--}" "${4:+  $4}"
}
failed=0
printf '%-16s %6s %12s %8s %6s\n' target status runs exec/s cov
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  table_line "$target" "${status[$target]}" "$log"
  replay_log="$out/logs/$target-asan-replay.log"
  if [ "$target" = conversion ]; then
    if [ ! -f "$replay_log" ]; then
      table_line "  asan replay" - /dev/null "not run: the fuzzing found something"
    else
      kept=$(find "$out/corpus/$target" -type f | wc -l)
      if grep -q 'run interrupted' "$replay_log"; then
        note="stopped at its $replay_time s, of $kept kept inputs and the seeds"
      else
        note="all $kept kept inputs and the seeds"
      fi
      table_line "  asan replay" "${status[$target]}" "$replay_log" "$note"
    fi
  fi
  if [ "${status[$target]}" -ne 0 ]; then
    failed=1
    echo "fuzz: $target found something (status ${status[$target]}), see $log:" >&2
    cat "$log" "$replay_log" 2>/dev/null \
      | grep -E 'broken (check|invariant)|ERROR:|SUMMARY:|runtime error|Test unit written' \
      | head -8 >&2 || true
  fi
done
exit "$failed"
