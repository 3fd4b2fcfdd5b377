#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time.
# Exits non-zero when any target finds anything (crash, sanitizer report,
# broken check or invariant, timeout, leak); each input that did it is left
# in build/fuzz/findings/ under the target's name.
#
# Usage: fuzz/run_fuzz.sh [--parallel] [--only TARGET] [SECONDS] [libFuzzer options...]
#   Without --parallel the targets run one after the other and SECONDS
#   (default 270) is the whole run's time: the whole-conversion target
#   (convert) gets a third of it, the in-memory targets share the rest.
#   With --parallel every target runs at the same time, each for SECONDS,
#   one process each (for long runs; start it with nice on a shared
#   machine). --only runs one target (its name without "_fuzzer") for
#   SECONDS.
#   New inputs go to build/fuzz/corpus/<target>; the seeds in
#   fuzz/corpus/<target> are only read. Each target's output is in
#   build/fuzz/logs/<target>.log; a table of runs, executions per second and
#   coverage ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every target: name, then its libFuzzer options (input size, time limit
# of one input, dictionary). Each target's corpus folder has one process
# writing to it, so the in-memory conversion does not look for inputs that
# others added (-reload=0): reading its folder again cost it 3 % of its time.
targets=(convert conversion section_scan number_fields decimal_format line_reader registry_export)
declare -A options=(
  [convert]="-max_len=16384 -timeout=30 -dict=fuzz/convert.dict"
  [conversion]="-max_len=16384 -timeout=30 -dict=fuzz/convert.dict -reload=0"
  [section_scan]="-max_len=512 -timeout=10 -dict=fuzz/section_scan.dict"
  [number_fields]="-max_len=64 -timeout=10 -dict=fuzz/number_fields.dict"
  [decimal_format]="-max_len=400 -timeout=10"
  [line_reader]="-max_len=12288 -timeout=10 -dict=fuzz/line_reader.dict"
  [registry_export]="-max_len=8192 -timeout=10 -dict=fuzz/registry_export.dict"
)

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
if [ -n "$only" ]; then
  if [ -z "${options[$only]+set}" ]; then
    echo "fuzz: no target '$only' (targets: ${targets[*]})" >&2
    exit 2
  fi
  targets=("$only")
fi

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

# run TARGET [libFuzzer options...]: fuzzes one target; its status is the
# fuzzer's (for the in-memory conversion, that of the replay under
# AddressSanitizer when the fuzzing found nothing).
run() {
  local target=$1
  shift
  mkdir -p "$out/corpus/$target"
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
    # shellcheck disable=SC2086
    "$out/fuzz/${target}_fuzzer" "$out/corpus/$target" "$seeds" -runs=0 \
      ${options[$target]} -rss_limit_mb=2048 \
      -artifact_prefix="$out/findings/$target-asan-" \
      >"$out/logs/$target-asan-replay.log" 2>&1
  fi
}

declare -A status
if [ "$parallel" -eq 1 ]; then
  declare -A pids
  for target in "${targets[@]}"; do
    echo "fuzz: $target for ${time[$target]} s (in parallel)"
    run "$target" "$@" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status[$target]=0
    wait "${pids[$target]}" || status[$target]=$?
  done
else
  for target in "${targets[@]}"; do
    echo "fuzz: $target for ${time[$target]} s"
    status[$target]=0
    run "$target" "$@" || status[$target]=$?
  done
fi

# The table: status, inputs run, executions per second and the coverage
# libFuzzer last reported (cov: edges reached).
failed=0
printf '%-16s %6s %12s %8s %6s\n' target status runs exec/s cov
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-16s %6s %12s %8s %6s\n' "$target" "${status[$target]}" \
    "${runs:--}" "${speed:--}" "${cov:--}"
  if [ "${status[$target]}" -ne 0 ]; then
    failed=1
    echo "fuzz: $target found something (status ${status[$target]}), see $log:" >&2
    cat "$log" "$out/logs/$target-asan-replay.log" 2>/dev/null \
      | grep -E 'broken (check|invariant)|ERROR:|SUMMARY:|runtime error|Test unit written' \
      | head -8 >&2 || true
  fi
done
exit "$failed"
