#!/usr/bin/env bash
# Writes the seed corpus of convert_fuzzer into fuzz/corpus/: tiny days from
# ttp_generate and the hand-made days of the tests. Each seed is the control
# byte, then the day's files joined by "<<<FILE>>>" (see convert_fuzzer.cc).
#
# Usage: fuzz/make_seeds.sh [path of ttp_generate]
# (default: build/default/ttp_generate, built by the default preset)
set -euo pipefail
cd "$(dirname "$0")/.."

generate=${1:-build/default/ttp_generate}
corpus=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"

# seed NAME CONTROL FILE... : the control byte (two hex digits), then the
# files, separated.
seed() {
  local name=$1 control=$2
  shift 2
  {
    printf "\\x$control"
    local first=1
    for file in "$@"; do
      [ $first -eq 1 ] || printf '<<<FILE>>>'
      first=0
      cat "$file"
    done
  } >"$corpus/$name"
}

# gen NAME OPTIONS... : a tiny generated day in $work/NAME.
gen() {
  local name=$1
  shift
  "$generate" --out "$work/$name" --devices 2 --disks 1 --directors 1 \
    --ports 1 --metrics 14 "$@"
}

day() { ls "$work/$1"/*/interval/*.ttp | sort -t_ -k2 -n; }

gen sym --files 2 --timestamps 2
seed gen-symmetrix-crlf 00 $(day sym)

gen cla --files 1 --timestamps 3 --system-type Clariion --lf --seed 7
seed gen-clariion-lf 31 $(day cla)

gen three --files 3 --timestamps 2 --lf --interval 300 --seed 3
seed gen-three-files-twice 42 $(day three)

gen one --files 1 --timestamps 2 --lf --seed 5
seed gen-no-data-directory 04 $(day one)

# Hand-made days, as the tests write them.
t=$work/hand
mkdir -p "$t"
cat >"$t/head" <<'TTP'
<VERSION: 5.2>
<Symmetrix: 000190101234>
<TIMEZONE: -5:0>
<TIME INTERVAL>
60
<END>
<UCFG: System>
1.Model = DMX-3
1.MicrocodeVersion = 5773
1.MicrocodePatchLvl = 123
<END>
<METRIC: Symmetrix,1,System Metrics,System>
Symmetrix ID,string,Key,
ios per sec,longlong,ConvertToRate,IO/sec
reads per sec,longlong,ConvertToRate,IO/sec
<END>
<METRIC: Symmetrix,1,Device Metrics,Devices>
Device ID,string,Key,
ios per sec,longlong,ConvertToRate,IO/sec
sampled reads per sec,longlong,ConvertToRate,IO/sec
sampled read time per sec,longlong,ConvertToRate,ms
sampled average read time (ms),longlong,Derived,ms
write pending count,int,Count
<END>
TTP
cat >"$t/blocks" <<'TTP'
<TIMESTAMP: 20120222, 081500>
<DATA: Symmetrix, 1, 000190101234, System, 1>
SYS,1000,600
<END>
<DATA: Symmetrix, 1, 000190101234, Devices, 2>
0A0,300,200,1000,5
0A1,40,10,30,0
<END>
<TIMESTAMP: 20120222, 081600>
<DATA: Symmetrix, 1, 000190101234, System, 1>
SYS,7000,3600
<END>
<DATA: Symmetrix, 1, 000190101234, Devices, 2>
0A0,3300,2000,10000,7
0A1,0,10,30,0
,5,5
0A2,-5,0x10,017,-1
<END>
<TIMESTAMP: 20120222, 081700>
<DATA: Symmetrix, 1, 000190101234, Devices, 2>
0A0,3900,2300,10600,9
0A1,60,40,90,3
TTP
cat "$t/head" "$t/blocks" >"$t/day"
seed hand-devices-cut-in-data-block 00 "$t/day"

cat >"$t/later" <<'TTP'
<VERSION: 6.0>
<Symmetrix: 000190101234>
<TIME INTERVAL>
30
<END>
<METRIC: Symmetrix,1,Disk Metrics,Disks>
reads,int,
<END>
<TIMESTAMP: 20120222, 113000>
<DATA: Symmetrix, 1, 000190101234, System, 1>
SYS,100,10
<END>
<TIMESTAMP: 20120222, 113030>
<DATA: Symmetrix, 1, 000190101234, System, 1>
SYS,400,40
<END>
<DATA: Symmetrix, 1, 000190101234, Disks, 1>
D1,5
<END>
TTP
seed hand-later-file 01 "$t/day" "$t/later"

printf '<TIME INTERVAL>\r\n60\r\n<END>\r\n<Symmetrix: 000190101234ab>\r\n<METRIC: a,b,c,System>\r\nx,longlong,\r\n<END>\r\n' >"$t/mismatch"
seed hand-serial-mismatch 00 "$t/mismatch"

# A METRIC block cut off by the end of its file, a CR without LF, a 0x1A
# byte and a NUL byte in the middle of lines.
printf '<UCFG: System>\n1.Model = X\n<END>\n<METRIC: a,b,c, Dir-SA >\nios per sec,int,ConvertToRate,\nreads per sec,float,\rwrites per sec,int,\n<TIMESTAMP: 20120222, 000000>\n<DATA: a, b, c, Dir-SA, 1>\nFA-1A,1,2\0,3\n<TIMESTAMP: 20120222, 000100>\n<DATA: a, b, c, Dir-SA, 1>\nFA-1A,9,2,3\n<END>\x1a<TIMESTAMP: 20120222, 000200>\n' >"$t/odd"
seed hand-odd-bytes 0c "$t/odd"

du -cb "$corpus"/* | tail -1
