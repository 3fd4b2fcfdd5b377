#!/usr/bin/env bash
# Measures the serial share of a conversion: the CPU time the reading
# thread spends outside the tasks it runs for the pool, as a share of all
# the conversion's CPU time, from perf samples with call stacks.
#
# Usage: scripts/serial_share.sh ARCHIVE [HOST] [DATE]
#   ARCHIVE  a folder that holds HOST/interval/DATE_N.ttp (a generated day,
#            for example one of build/bench-data)
#   HOST     000190101234 by default; DATE 20120222 by default
#
# Needs perf (Debian's linux-perf) and a kernel that lets it sample; builds
# the bench preset. Prints one line: the samples, the reading thread's
# share, and its share outside the pool's tasks.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
archive=$(cd "$1" && pwd)
host=${2:-000190101234}
date=${3:-20120222}
command -v perf >/dev/null || { echo "serial_share: perf is missing (apt-get install linux-perf)" >&2; exit 1; }
cmake --preset bench >/dev/null
cmake --build --preset bench --target velm_convert_day >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
perf record -q -e cpu-clock -F 400 --call-graph dwarf,32768 -o "$work/perf.data" \
  build/bench/velm_convert_day --archive "$archive" --host "$host" --date "$date" \
  --data "$work/out" --perf "$work/out/summary.txt" >/dev/null 2>&1
perf script -i "$work/perf.data" -F tid,ip,sym 2>/dev/null | python3 -c '
import collections, re, sys
records = [r for r in re.split(r"\n\s*\n", sys.stdin.read()) if r.strip()]
samples = collections.Counter()
in_task = collections.Counter()
threads = []
for record in records:
    tid = record.strip("\n").split("\n")[0].split()[0]
    if tid not in samples:
        threads.append(tid)
    samples[tid] += 1
    if re.search(r"WorkPool::RunOne|WorkPool::ThreadLoop", record):
        in_task[tid] += 1
total = sum(samples.values())
reading = threads[0]  # the first to be sampled: the process start
serial = samples[reading] - in_task[reading]
print(f"samples {total}; reading thread {100 * samples[reading] / total:.1f} %, "
      f"outside the tasks {100 * serial / total:.1f} % of all")
'
