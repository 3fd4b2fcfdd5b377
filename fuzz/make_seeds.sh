#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets, one folder per target in
# fuzz/corpus/ (named after the target without "_fuzzer").
#
# convert: tiny days from ttp_generate and the hand-made days of the tests.
# Each seed is the control byte, then the day's files joined by
# "<<<FILE>>>" (see convert_fuzzer.cc). The other targets get a few
# hand-written inputs each, in the layout their source file describes.
#
# Usage: fuzz/make_seeds.sh [path of ttp_generate]
# (default: build/default/ttp_generate, built by the default preset)
set -euo pipefail
cd "$(dirname "$0")/.."

generate=${1:-build/default/ttp_generate}
corpus=fuzz/corpus/convert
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

# put TARGET NAME FORMAT [ARGS...] : one seed of an in-memory target, its
# bytes written by printf.
put() {
  local target=$1 name=$2
  shift 2
  mkdir -p "fuzz/corpus/$target"
  # shellcheck disable=SC2059
  printf -- "$@" >"fuzz/corpus/$target/$name"
}

# section_scan: the pattern's number (section_scan_fuzzer.cc), then a line.
put section_scan version '\x00<VERSION: 5.2>'
put section_scan symmetrix '\x01<Symmetrix: 000190101234>'
put section_scan clariion-blanks '\x01<Clariion:  \t APM00112233 >'
put section_scan model '\x031.Model = DMX-3'
put section_scan metric '\x04<METRIC: Symmetrix,1,Device Metrics,Devices>'
put section_scan timestamp '\x05<TIMESTAMP: 20120222, 081500>'
put section_scan timestamp-cut '\x05<TIMESTAMP: 20120316, 01>'
put section_scan timestamp-signs '\x05<TIMESTAMP: +2012-1-2, -1+2+3>'
put section_scan data '\x06<DATA: Symmetrix, 1, 000190101234, Devices, 2>'
put section_scan data-no-count '\x06<DATA: a, b, c, Dir-SA , x>'
put section_scan first-field '\x020A0,300,200'
put section_scan wrap '\x08 4294967297.-2147483649>'

# number_fields: the field's bytes.
put number_fields decimal '300'
put number_fields long-decimal '123456789012345678,5'
put number_fields negative '-5'
put number_fields hex '0x10'
put number_fields hex-empty '0Xg'
put number_fields octal '017'
put number_fields blanks-sign-text '  +42x'
put number_fields beyond-64-bits '18446744073709551617'
put number_fields zero '0'

# decimal_format: records of a double's bits, a 64-bit and a 32-bit integer.
put decimal_format rates-halfway '\x7b\x14\xae\x47\xe1\x7a\x74\x3f\x01\x00\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00\xb8\x1e\x85\xeb\x51\xb8\x8e\x3f\x03\x00\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00\x14\xae\x47\xe1\x7a\x14\xf0\x3f\xc9\x00\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00\x66\x66\x66\x66\x66\x66\x05\x40\x17\x02\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00'
put decimal_format large-and-small '\x9c\x75\x00\x88\x3c\xe4\x37\x7e\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x80\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\xff\xff\xff\x7f\x00\x00\x00\x00\x00\x00\x40\x43\x00\x00\xe8\x89\x04\x23\xc7\x8a\x3c\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc0\x3f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
put decimal_format signs-infinities-nan '\xfc\xa9\xf1\xd2\x4d\x62\x50\xbf\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\xf0\x7f\x15\xcd\x5b\x07\x00\x00\x00\x00\x2c\x01\x00\x00\x00\x00\x00\x00\x00\x00\xf8\x7f\xff\xe0\xf5\x05\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\xff\x00\xe1\xf5\x05\x00\x00\x00\x00\x00\x10\x00\x00'

# line_reader: mode and block size, then the file's bytes.
put line_reader odd-bytes-blocks-of-1 '\x00\x00a\r\nb\r\rc\n\0d\r\n\r\x1ae\n'
put line_reader odd-bytes-read-ahead '\x0f\x00<A>\r\nb\rc\r\r\n\0\n<END>\r\n'
long=$(head -c 4094 /dev/zero | tr '\0' x)
put line_reader long-lines-blocks-of-4096 '\xf8\x7f%s\r\n%sy\r\n%syz\r\n' "$long" "$long" "$long"
put line_reader long-lines-blocks-of-3 '\x10\x00%s\r\n%sy\r\n%syz\r\n' "$long" "$long" "$long"

# registry_export: bit 0 clear, a file's bytes; set, lines to write.
put registry_export plain '\x00Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\RIREririv]\r\n"DataDirectory"="D:\\\\data"\r\n"EMCDataDirectory"=hex(2):44,00,3a,00,5c,00,00,00\r\n'
put registry_export regedit4 '\x00REGEDIT4\n[HKLM\\software\\quorvex\\rireririv]\n"datadirectory"=dword:00000041\n"EMCDataDirectory"=hex:41,\\\n  42,00\n[-HKLM\\SOFTWARE\\Quorvex\\RIREririv]\n'
put registry_export utf16 '\x00\xff\xfeW\x00i\x00n\x00d\x00o\x00w\x00s\x00\x20\x00R\x00e\x00g\x00i\x00s\x00t\x00r\x00y\x00\x20\x00E\x00d\x00i\x00t\x00o\x00r\x00\x20\x00V\x00e\x00r\x00s\x00i\x00o\x00n\x00\x20\x005\x00\x2e\x000\x000\x00\x0d\x00\x0a\x00\x5b\x00H\x00K\x00L\x00M\x00\x5c\x00S\x00O\x00F\x00T\x00W\x00A\x00R\x00E\x00\x5c\x00Q\x00u\x00o\x00r\x00v\x00e\x00x\x00\x5c\x00R\x00I\x00R\x00E\x00r\x00i\x00r\x00i\x00v\x00\x5d\x00\x0d\x00\x0a\x00\x22\x00D\x00a\x00t\x00a\x00D\x00i\x00r\x00e\x00c\x00t\x00o\x00r\x00y\x00\x22\x00\x3d\x00\x22\x00\xe9\x00t\x00\xe9\x00\x22\x00\x0d\x00\x0a\x00'
put registry_export written-strings '\x01\x00\x02\x05abcde\x0a\x12\x05\x02\x16\x03\x01'
put registry_export written-utf16-hex '\x09\x00\x04\x06path\x03\x0d\x11\x22\x33\x44\x01\x00\x02\x02ok'
put registry_export written-long '\x0b\x00\xc2\x30\xca\x17\x04'

du -cb fuzz/corpus/*/* | tail -1
