#!/bin/bash
# End-to-end tests of the Windows build of velm_convert_ttp, run under Wine.
#
#   run_wine_e2e.sh [--posix-exe PATH] WINDOWS_EXE
#
# A private Wine prefix is made in a fresh work folder. For each case below
# the agent's settings are written with Wine's own "reg add" under
# HKLM\SOFTWARE\Quorvex\RIREririv, the program runs with the case's
# arguments, and its exit status, standard output, standard error (both must
# use CR LF line ends) and the output files it creates are checked.
#
# --posix-exe PATH  also convert the same archives with the POSIX build and
#                   compare the output files byte for byte
#
# Ends with "e2e: N passed, N failed"; exit status 0 only when nothing
# failed.
set -uo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)
wine_exec=$(cd "$script_dir/../../cmake" && pwd)/wine_exec.sh
source "$script_dir/../../scripts/lib/windows_tools.sh"
source "$script_dir/../../scripts/lib/cpc_name.sh"

posix_exe=""
windows_exe=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --posix-exe) posix_exe=$(realpath "$2"); shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) windows_exe=$(realpath "$1"); shift ;;
  esac
done
if [[ -z $windows_exe || ! -f $windows_exe ]]; then
  echo "usage: $0 [--posix-exe PATH] WINDOWS_EXE" >&2
  exit 2
fi
if [[ -n $posix_exe && ! -x $posix_exe ]]; then
  echo "$0: $posix_exe is not an executable" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-wine-e2e.XXXXXX")
prefix=$work/wineprefix
export WINEDEBUG=-all

wine() { "$wine_exec" "$prefix" "$@"; }

# reg_add ARGS...: Wine's "reg add" with ARGS. It now and then fails for
# no reason of the case's (seen once in a run beside other Wine programs),
# so it is tried up to three times before the case counts it as failed.
reg_add() {
  local attempt
  for attempt in 1 2 3; do
    wine reg add "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

wineserver_bin=$(wine_server || true)

cleanup() {
  if [[ -n $wineserver_bin ]]; then
    WINEPREFIX=$prefix "$wineserver_bin" -k >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The folder $1 of this machine as the Windows program sees it, through
# Wine's drive Z: (the root of the file system).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# ---------------------------------------------------------------------------
# The archives: small TTP files of one day, written with CR LF line ends.

# The day converted, another day (of which the archives hold nothing), and
# each one as the interval file's name writes it (20120222: 2012Feb22).
date=20120222
other_date=20120223
cpc_date=$(cpc_day "$date")
other_cpc_date=$(cpc_day "$other_date")
H1=000190100001  # Symmetrix, host folder directly under the base folder
H2=000190100002  # Symmetrix, under Symmetrix
H3=CKM00100300003  # Clariion, under Clariion
H4=000190100004  # Symmetrix, directly under C:\ (the default of both settings)
HX=000190109999  # folder whose file names another serial

# ttp_file TYPE SERIAL FIRST_HOUR: one file with four timestamps, a System
# block and a Devices block of three devices with rising counters.
ttp_file() {
  local type=$1 serial=$2 hour=$3 t d ios
  {
    echo "<VERSION: 3.2>"
    echo "<$type: $serial>"
    echo "<TIMEZONE: -5:0>"
    echo "<TIME INTERVAL>"
    echo "60"
    echo "<END>"
    echo "<UCFG: System>"
    echo "1.Model = 2000P"
    echo "2.MicrocodeVersion = 5671"
    echo "3.MicrocodePatchLvl = 75"
    echo "<END>"
    echo "<UCFG: Disks>"
    echo "1.Disk = 16A"
    echo "<END>"
    echo "<METRIC: 1,2,3,System>"
    echo "system,string,Key,"
    echo "ios per sec,longlong,ConvertToRate,"
    echo "reads per sec,longlong,ConvertToRate,"
    echo "writes per sec,longlong,ConvertToRate,"
    echo "Kbytes read per sec,float,ConvertToRate,"
    echo "<END>"
    echo "<METRIC: 1,2,3,Devices>"
    echo "device,string,Key,"
    echo "ios per sec,longlong,ConvertToRate,"
    echo "reads per sec,longlong,ConvertToRate,"
    echo "writes per sec,longlong,ConvertToRate,"
    echo "sampled reads per sec,longlong,ConvertToRate,"
    echo "sampled writes per sec,longlong,ConvertToRate,"
    echo "sampled read time per sec,longlong,ConvertToRate,"
    echo "sampled write time per sec,longlong,ConvertToRate,"
    echo "sampled average read time (ms),float,Derived,"
    echo "sampled average write time (ms),float,Derived,"
    echo "write pending count,"
    echo "<END>"
    for t in 0 1 2 3; do
      printf '<TIMESTAMP: %s, %02d%02d00>\n' "$date" "$hour" "$t"
      echo "<DATA: a, b, c, System, 1>"
      echo "SYSTEM,$((5000 + t * 900)),$((3000 + t * 500)),$((2000 + t * 400)),$((7000 + t * 1234)).5"
      echo "<END>"
      echo "<DATA: a, b, c, Devices, 3>"
      for d in 1 2 3; do
        ios=$((100 * d + t * t * 37 * d))
        echo "000$d,$ios,$((ios * 2 / 3)),$((ios / 3)),$((ios * 2 / 3)),$((ios / 3)),$((ios * 5)),$((ios * 4)),$((t * d % 4)),"
      done
      echo "<END>"
    done
  } | sed 's/$/\r/'
}

# put_ttp FOLDER INDEX TYPE SERIAL: FOLDER/interval/<date>_<INDEX>.ttp
put_ttp() {
  mkdir -p "$1/interval"
  ttp_file "$3" "$4" "$(($2 % 24))" >"$1/interval/${date}_$2.ttp"
}

arch=$work/archive
put_ttp "$arch/direct/$H1" 0 Symmetrix "$H1"
put_ttp "$arch/direct/$H1" 7 Symmetrix "$H1"
mkdir -p "$arch/direct/Symmetrix/$H1"    # probe 1 wins over probe 2
put_ttp "$arch/direct/$HX" 0 Symmetrix "$H1"
printf 'not a folder\r\n' >"$arch/direct/PLAINHOST"  # a file counts as a hit
put_ttp "$arch/symm/Symmetrix/$H2" 0 Symmetrix "$H2"
put_ttp "$arch/symm/Symmetrix/$H2" 1439 Symmetrix "$H2"
put_ttp "$arch/clar/Clariion/$H3" 3 Clariion "$H3"
mkdir -p "$arch/empty"
data=$work/data
missing=$work/no_such_folder

# One Wine server stays up for the whole run instead of one starting for
# each program; it has to be the first one of the prefix to stay.
mkdir -p "$prefix"
if [[ -n $wineserver_bin ]]; then
  WINEPREFIX=$prefix "$wineserver_bin" -p >/dev/null 2>&1 || true
fi
# Create the prefix now, so that its C: drive exists.
wine cmd /c exit 0 >/dev/null 2>&1
drive_c=$prefix/drive_c
put_ttp "$drive_c/$H4" 0 Symmetrix "$H4"
# The program runs in C:\run, so the root of its current drive is C:\.
run_dir=$drive_c/run
mkdir -p "$run_dir"

# Placeholders of the case table.
declare -A vars=(
  [DATE]=$date [CPC_DATE]=$cpc_date [OTHER_DATE]=$other_date
  [OTHER_CPC_DATE]=$other_cpc_date
  # The version line of -verb: the converter's own version and build date,
  # which do not follow the day converted.
  [VERSION_LINE]="V10.0-001:Feb 22 2012"
  [H1]=$H1 [H2]=$H2 [H3]=$H3 [H4]=$H4 [HX]=$HX
  [H3_LOWER]=${H3,,}
  [DIRECT]=$(winpath "$arch/direct") [SYMM]=$(winpath "$arch/symm")
  [CLAR]=$(winpath "$arch/clar") [EMPTY]=$(winpath "$arch/empty")
  [DATA]=$(winpath "$data") [MISSING]=$(winpath "$missing")
  [DATA_UNIX]=$data [DRIVE_C_UNIX]=$drive_c
  [LONG_D]=$(printf 'D%.0s' {1..1100}) [LONG_E]=$(printf 'E%.0s' {1..1100})
  [LONG_NAME]=$(printf 'p%.0s' {1..200})
)

expand() {
  local text=$1 name
  for name in "${!vars[@]}"; do text=${text//@$name@/${vars[$name]}}; done
  printf '%s' "$text"
}

# Regular-expression form of a literal text.
regex_quote() { printf '%s' "$1" | sed 's/[][\\.^$*+?(){}|/]/\\&/g'; }

expand_regex() {
  local text=$1 name
  for name in "${!vars[@]}"; do
    text=${text//@$name@/$(regex_quote "${vars[$name]}")}
  done
  printf '%s' "$text"
}

# ---------------------------------------------------------------------------
# The cases. One block per case, from "case TITLE" to "end":
#   reg NAME TYPE "DATA"  a value of the agent's key (no reg line: no key)
#   args WORDS            the command line (words without blanks)
#   env NAME=VALUE        an environment variable of the run
#   status N              the exit status
#   out "TEXT"            the next line of standard output, exactly
#   out~ "REGEX"          the next line of standard output, by pattern
#   err "TEXT"            the next line of standard error
#   file "PATH"           a file that must exist afterwards (Linux path)
#   nofile "PATH"         a file that must not exist afterwards
# TEXT is taken literally between the first and the last double quote; @X@
# stands for a placeholder. Without out (err) lines the stream is empty.
# The messages are those of the front end, the directories Wine drive paths.
read -r -d '' CASES <<'EOF'
case host folder directly under the base folder, verbose
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@ -verb
  status 1
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H1@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking @DIRECT@\@H1@ "
  out "TTP data archive directory found at @DIRECT@"
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case host folder under Symmetrix, verbose
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@SYMM@"
  args -verb -date @DATE@ -host @H2@ -top 3
  status 1
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H2@  Date: @DATE@  PERF : TOP: 3  Verbose: 1$"
  out "checking @SYMM@\@H2@ "
  out "checking @SYMM@\Symmetrix\@H2@ "
  out "TTP data archive directory found at @SYMM@\Symmetrix"
  file "@DATA_UNIX@/tuvo_@H2@_@CPC_DATE@_1.cpc"
end

case host folder under Clariion, verbose
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@CLAR@"
  args -host @H3@ -date @DATE@ -verb
  status 1
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H3@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking @CLAR@\@H3@ "
  out "checking @CLAR@\Symmetrix\@H3@ "
  out "checking @CLAR@\Clariion\@H3@ "
  out "TTP data archive directory found at @CLAR@\Clariion"
  file "@DATA_UNIX@/tuvo_@H3@_@CPC_DATE@_1.cpc"
end

case host found without regard to letter case, as the file search finds it
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@CLAR@"
  args -host @H3_LOWER@ -date @DATE@
  status 1
  file "@DATA_UNIX@/tuvo_@H3_LOWER@_@CPC_DATE@_1.cpc"
end

case successful run without -verb prints nothing
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@
  status 1
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case only the first element of a base list is searched
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@SYMM@,@DIRECT@"
  args -host @H1@ -date @DATE@ -verb
  status 0
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H1@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking @SYMM@\@H1@ "
  out "checking @SYMM@\Symmetrix\@H1@ "
  out "checking @SYMM@\Clariion\@H1@ "
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir '@SYMM@,@DIRECT@\@H1@' "
  out ""
  err "Unable to find ttp archive directory "
  nofile "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case leading commas of a base list are passed over
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ ",,@DIRECT@,@SYMM@"
  args -host @H1@ -date @DATE@ -verb
  status 1
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H1@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking @DIRECT@\@H1@ "
  out "TTP data archive directory found at @DIRECT@"
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case a plain file named like the host is a hit, but holds no day
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host PLAINHOST -date @DATE@ -verb
  status 0
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: PLAINHOST  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking @DIRECT@\PLAINHOST "
  out "TTP data archive directory found at @DIRECT@"
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir '@DIRECT@\PLAINHOST' "
  out ""
  nofile "@DATA_UNIX@/tuvo_PLAINHOST_@CPC_DATE@_1.cpc"
end

case no host folder anywhere
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@EMPTY@"
  args -host @H1@ -date @DATE@
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir '@EMPTY@\@H1@' "
  out ""
  err "Unable to find ttp archive directory "
  nofile "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case no file of the requested day
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @OTHER_DATE@
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@OTHER_DATE@': data dir '@DIRECT@\@H1@' "
  out ""
  nofile "@DATA_UNIX@/tuvo_@H1@_@OTHER_CPC_DATE@_1.cpc"
end

case settings key absent: both settings are C:\ without a message
  args -host @H4@ -date @DATE@ -verb
  status 1
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H4@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking C:\\@H4@ "
  out "TTP data archive directory found at C:\"
  file "@DRIVE_C_UNIX@/tuvo_@H4@_@CPC_DATE@_1.cpc"
end

case settings key absent, no archive: the message names C:\
  args -host @H1@ -date @DATE@
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir 'C:\\@H1@' "
  out ""
  err "Unable to find ttp archive directory "
end

case values absent from the key: C:\ without a message
  reg Other REG_SZ "@DIRECT@"
  args -host @H4@ -date @DATE@
  status 1
  file "@DRIVE_C_UNIX@/tuvo_@H4@_@CPC_DATE@_1.cpc"
end

case values over 1024 bytes: C:\ without a message
  reg DataDirectory REG_SZ "@LONG_D@"
  reg EMCDataDirectory REG_SZ "@LONG_E@"
  args -host @H1@ -date @DATE@
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir 'C:\\@H1@' "
  out ""
  err "Unable to find ttp archive directory "
end

case values over 1024 bytes, archive under C:\
  reg DataDirectory REG_SZ "@LONG_D@"
  reg EMCDataDirectory REG_SZ "@LONG_E@"
  args -host @H4@ -date @DATE@
  status 1
  file "@DRIVE_C_UNIX@/tuvo_@H4@_@CPC_DATE@_1.cpc"
end

case empty values: both messages, then the empty base folder is searched
  reg DataDirectory REG_SZ ""
  reg EMCDataDirectory REG_SZ ""
  args -host @H1@ -date @DATE@ -verb
  status 0
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H1@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking \@H1@ "
  out "checking \Symmetrix\@H1@ "
  out "checking \Clariion\@H1@ "
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir '\@H1@' "
  out ""
  err "RIRERiriv registry entry DataDirectory is not set"
  err "RIRERiriv registry entry EMCDataDirectory is not set"
  err "Unable to find ttp archive directory "
end

case empty data directory: a warning, and no interval file, not even in the drive's root
  reg DataDirectory REG_SZ ""
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@
  status 1
  err "RIRERiriv registry entry DataDirectory is not set"
  nofile "@DRIVE_C_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case expandable strings are taken literally
  reg DataDirectory REG_EXPAND_SZ "%VELM_E2E_DATA%"
  reg EMCDataDirectory REG_EXPAND_SZ "%VELM_E2E_BASE%"
  env VELM_E2E_BASE=@DIRECT@
  env VELM_E2E_DATA=@DATA@
  args -host @H1@ -date @DATE@ -verb
  status 0
  out "@VERSION_LINE@"
  out~ "^.+: convert ttp to cpc : HOST: @H1@  Date: @DATE@  PERF : TOP: 10  Verbose: 1$"
  out "checking %VELM_E2E_BASE%\@H1@ "
  out "checking %VELM_E2E_BASE%\Symmetrix\@H1@ "
  out "checking %VELM_E2E_BASE%\Clariion\@H1@ "
  out "velm_convert_ttp: ProcessEMCttp failed, no ttp data found for this date '@DATE@': data dir '%VELM_E2E_BASE%\@H1@' "
  out ""
  err "Unable to find ttp archive directory "
end

case data directory that does not exist: no interval file
  reg DataDirectory REG_SZ "@MISSING@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, error opening cpc file."
  out ""
end

case summary file in a folder that does not exist
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@ -perf @MISSING@\summary.txt
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, error opening perf file: '@MISSING@\summary.txt'"
  out ""
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case summary file written
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@ -perf @DATA@\summary.txt
  status 1
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
  file "@DATA_UNIX@/summary.txt"
end

case a summary path of over 200 characters is written
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@ -perf @DATA@\@LONG_NAME@.txt
  status 1
  file "@DATA_UNIX@/@LONG_NAME@.txt"
end

case a long summary path in a folder that does not exist is named whole
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @H1@ -date @DATE@ -perf @MISSING@\@LONG_NAME@.txt
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, error opening perf file: '@MISSING@\@LONG_NAME@.txt'"
  out ""
  file "@DATA_UNIX@/tuvo_@H1@_@CPC_DATE@_1.cpc"
end

case serial of the archive differs from the host
  reg DataDirectory REG_SZ "@DATA@"
  reg EMCDataDirectory REG_SZ "@DIRECT@"
  args -host @HX@ -date @DATE@ -perf @DATA@\summary.txt
  status 0
  out "velm_convert_ttp: ProcessEMCttp failed, id mismatch"
  out ""
  file "@DATA_UNIX@/tuvo_@HX@_@CPC_DATE@_1.cpc"
  nofile "@DATA_UNIX@/summary.txt"
end
EOF

# ---------------------------------------------------------------------------
# Running the cases.

agent_key='HKLM\SOFTWARE\Quorvex\RIREririv'
passed=0
failed=0

# record_result STATUS PASS_TEXT FAIL_TEXT: counts a case and prints its line;
# on failure also the case's report (the caller's $report).
record_result() {
  if [[ $1 -eq 0 ]]; then
    echo "PASS  $2"
    passed=$((passed + 1))
  else
    echo "FAIL  $3"
    printf '%s\n' "$report"
    failed=$((failed + 1))
  fi
}
# Checks that FILE uses CR LF for every line end and has no other CR.
crlf_only() {
  local lf cr crlf
  lf=$(tr -cd '\n' <"$1" | wc -c)
  cr=$(tr -cd '\r' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  [[ $lf -eq $cr && $cr -eq $crlf ]]
}

# compare_lines STREAM FILE EXPECTED...: each expected entry is "=TEXT" or
# "~REGEX"; the file's lines (CR LF removed) must match them one by one.
compare_lines() {
  local stream=$1 file=$2 i
  shift 2
  local -a expected=("$@") actual
  mapfile -t actual < <(tr -d '\r' <"$file")
  local ok=1
  if ! crlf_only "$file"; then
    echo "    $stream: line ends are not all CR LF"
    ok=0
  fi
  for ((i = 0; i < ${#expected[@]} || i < ${#actual[@]}; i++)); do
    local want=${expected[i]-} got=${actual[i]-}
    if [[ $i -ge ${#actual[@]} ]]; then
      echo "    $stream line $((i + 1)): missing, expected '${want:1}'"
      ok=0
    elif [[ $i -ge ${#expected[@]} ]]; then
      echo "    $stream line $((i + 1)): unexpected '$got'"
      ok=0
    elif [[ ${want:0:1} == "=" && $got != "${want:1}" ]]; then
      echo "    $stream line $((i + 1)): got      '$got'"
      echo "    $stream line $((i + 1)): expected '${want:1}'"
      ok=0
    elif [[ ${want:0:1} == "~" ]] && ! [[ $got =~ ${want:1} ]]; then
      echo "    $stream line $((i + 1)): got '$got', expected to match ${want:1}"
      ok=0
    fi
  done
  [[ $ok -eq 1 ]]
}

# The text between the first and the last double quote of $1.
quoted() {
  local text=${1#*\"}
  printf '%s' "${text%\"*}"
}

run_case() {
  local title=$1
  shift
  local -a lines=("$@") regs=() args=() envs=() out=() err=() files=() nofiles=()
  local status="" line word rest
  for line in "${lines[@]}"; do
    read -r word rest <<<"$line"
    case $word in
      reg) regs+=("$rest") ;;
      args) read -r -a args <<<"$(expand "$rest")" ;;
      env) envs+=("$(expand "$rest")") ;;
      status) status=$rest ;;
      out) out+=("=$(expand "$(quoted "$rest")")") ;;
      out~) out+=("~$(expand_regex "$(quoted "$rest")")") ;;
      err) err+=("=$(expand "$(quoted "$rest")")") ;;
      file) files+=("$(expand "$(quoted "$rest")")") ;;
      nofile) nofiles+=("$(expand "$(quoted "$rest")")") ;;
      "") ;;
      *) echo "bad case line: $line" >&2; exit 2 ;;
    esac
  done

  # A clean start: no settings key, no output files of earlier cases.
  wine reg delete "$agent_key" /f >/dev/null 2>&1
  rm -rf "$data" "$drive_c"/tuvo_*.cpc
  mkdir -p "$data"
  local reg name type value problems=""
  for reg in "${regs[@]}"; do
    read -r name type _ <<<"$reg"
    value=$(expand "$(quoted "$reg")")
    if ! reg_add "$agent_key" /v "$name" /t "$type" /d "$value" /f; then
      problems+="    reg add of $name failed"$'\n'
    fi
  done

  local stdout_file=$work/stdout stderr_file=$work/stderr actual_status
  (cd "$run_dir" && env "${envs[@]}" "$wine_exec" "$prefix" "$windows_exe" "${args[@]}" \
    >"$stdout_file" 2>"$stderr_file")
  actual_status=$?

  local report
  report=$(
    ok=1
    [[ -n $problems ]] && { printf '%s' "$problems"; ok=0; }
    if [[ $actual_status != "$status" ]]; then
      echo "    exit status $actual_status, expected $status"
      ok=0
    fi
    compare_lines stdout "$stdout_file" "${out[@]}" || ok=0
    compare_lines stderr "$stderr_file" "${err[@]}" || ok=0
    for f in "${files[@]}"; do
      [[ -f $f ]] || { echo "    missing file $f"; ok=0; }
    done
    for f in "${nofiles[@]}"; do
      [[ -e $f ]] && { echo "    unexpected file $f"; ok=0; }
    done
    [[ $ok -eq 1 ]]
  )
  record_result $? "$title" "$title"
}

echo "Windows build under Wine: $windows_exe"
title=""
block=()
while IFS= read -r line; do
  if [[ $line =~ ^case\ (.*)$ ]]; then
    title=${BASH_REMATCH[1]}
    block=()
  elif [[ $line == end ]]; then
    run_case "$title" "${block[@]}"
    title=""
  elif [[ -n $title ]]; then
    block+=("${line#"${line%%[![:space:]]*}"}")
  fi
done <<<"$CASES"

# ---------------------------------------------------------------------------
# The same archives converted by the POSIX build: the output files must be
# the same bytes. Its settings come from a registry export file.

compare_with_posix() {
  local label=$1 host=$2 base=$3 win_out=$work/cmp/$1/windows posix_out=$work/cmp/$1/posix
  mkdir -p "$win_out" "$posix_out"

  wine reg delete "$agent_key" /f >/dev/null 2>&1
  reg_add "$agent_key" /v DataDirectory /t REG_SZ /d "$(winpath "$win_out")" /f
  reg_add "$agent_key" /v EMCDataDirectory /t REG_SZ /d "$(winpath "$base")" /f
  (cd "$run_dir" && "$wine_exec" "$prefix" "$windows_exe" -host "$host" -date "$date" \
    -perf "$(winpath "$win_out/summary.txt")" -top 2 >"$win_out.stdout" 2>"$win_out.stderr")
  local win_status=$?

  local reg_file=$work/cmp/$label/settings.reg
  printf '%s\r\n' "Windows Registry Editor Version 5.00" "" \
    '[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\RIREririv]' \
    "\"DataDirectory\"=\"$posix_out\"" "\"EMCDataDirectory\"=\"$base\"" >"$reg_file"
  (cd "$work" && VELM_CONVERT_TTP_REGISTRY=$reg_file "$posix_exe" -host "$host" -date "$date" \
    -perf "$posix_out/summary.txt" -top 2 >"$posix_out.stdout" 2>"$posix_out.stderr")
  local posix_status=$?

  local report
  report=$(
    ok=1
    [[ $win_status == "$posix_status" ]] ||
      { echo "    exit status: Windows $win_status, POSIX $posix_status"; ok=0; }
    for stream in stdout stderr; do
      cmp -s <(tr -d '\r' <"$win_out.$stream") <(tr -d '\r' <"$posix_out.$stream") ||
        { echo "    $stream differs"; ok=0; }
    done
    local name
    for name in "$(cpc_name "$host" "$date")" summary.txt; do
      if [[ -e $win_out/$name || -e $posix_out/$name ]]; then
        cmp "$win_out/$name" "$posix_out/$name" | sed 's/^/    /' || ok=0
      fi
    done
    [[ -e $win_out/$(cpc_name "$host" "$date") ]] || { echo "    no interval file"; ok=0; }
    [[ $ok -eq 1 ]]
  )
  record_result $? "$label: Windows and POSIX builds write the same files" \
    "$label: Windows and POSIX builds differ"
}

if [[ -n $posix_exe ]]; then
  echo "POSIX build for comparison: $posix_exe"
  compare_with_posix direct "$H1" "$arch/direct"
  compare_with_posix symmetrix "$H2" "$arch/symm"
  compare_with_posix clariion "$H3" "$arch/clar"
fi

echo "e2e: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
