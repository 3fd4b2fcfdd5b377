#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the whole conversion for a bounded time.
# Exits non-zero when the fuzzer finds anything (crash, sanitizer report,
# broken invariant, timeout, leak); the input that did it is left in
# build/fuzz/findings/.
#
# Usage: fuzz/run_fuzz.sh [SECONDS] [extra libFuzzer options...]
#   SECONDS defaults to 120. New inputs go to build/fuzz/corpus; the seeds in
#   fuzz/corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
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
cmake --build --preset fuzz --target convert_fuzzer

out=build/fuzz
mkdir -p "$out/corpus" "$out/findings"
# The fuzzer's scratch folders (one per fuzzing process) go here, in memory
# when the machine has /dev/shm, and are removed at the end even when a
# finding stopped a process before it could clean up.
scratch="$PWD/$out"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
work=$(mktemp -d "$scratch/velm_fuzz_run.XXXXXX")
trap 'rm -rf "$probe" "$work"' EXIT
export VELM_FUZZ_TMP="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

status=0
"$out/fuzz/convert_fuzzer" "$out/corpus" fuzz/corpus \
  -dict=fuzz/ttp.dict -max_total_time="$seconds" -max_len=16384 -timeout=30 \
  -rss_limit_mb=2048 -artifact_prefix="$out/findings/" -print_final_stats=1 \
  "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: finding(s) in $out/findings/ (status $status)" >&2
fi
exit "$status"
