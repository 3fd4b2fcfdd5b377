# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # variables for and from the sourcing script
# The generated days of scripts/bench.sh and scripts/compare_outputs.sh, by
# name, and the cache that holds them, so that both scripts make and find
# the same folders. Sourced; defines variables and functions only.
#
# The sourcing script sets, before calling day_make or day_folder:
#   day_cache      the cache folder (build/bench-data)
#   day_generator  the ttp_generate executable
#
# Each day lives in "$day_cache/<label>_<hash>", where the label tells the
# shape and sizes and the hash is that of every generator option, which
# options.txt in the folder lists. A folder is complete once .complete is
# in it; an incomplete one is made again.

day_default_host=000190101234
day_default_date=20120222

# The tidy shape: 40 counter fields per device row.
day_tidy_shape=(--metrics 40)
# The irregular shape: 12 counter fields and 2 text fields per device row
# (rows of about 100 to 130 bytes); a handful of director categories of a
# few rows, System. 5 % of the Devices and Disks rows missing per block,
# 10 % of the devices late, 25 % of the numbers in other forms, 2 % junk
# fields, 5 % of the rows with messy lines.
day_irregular_shape=(--metrics 14 --text-metrics 2 --directors 4 --ports 2
  --missing-rows 5 --late-devices 10 --number-forms 25 --junk-fields 2 --messy-lines 5)

# The benchmark's day-shape matrix, in report order: how the time depends
# on the number of files and of devices, on both shapes.
day_matrix_names=(t1440_d200 t1440_d2000 t24_d200 t24_d2000 t96_d200 t96_d2000 t96_d16000
  i1440_d2000 i24_d2000)

# Small days of every kind the reader meets, for the output comparison.
day_small_names=(s_crlf s_lf s_clariion s_ts1 s_irregular s_one_file s_1440 s_sparse)

# day_set SHAPE HOST DEVICES DISKS FILES TIMESTAMPS INTERVAL [OPTION...]:
# describes a day of SHAPE (regular or irregular) for day_make: sets
# day_host, day_date, day_kind (tidy or irregular), day_label and
# day_options. FILES is a number of files (indices 0 on) or a
# comma-separated list of indices. The options come in a fixed order, the
# extra OPTIONs last, so that a day keeps its folder.
day_set() {
  local shape=$1 devices=$3 disks=$4 files=$5 timestamps=$6 interval=$7
  day_host=$2
  day_date=$day_default_date
  shift 7
  case "$shape" in
    regular) day_kind=tidy; day_options=("${day_tidy_shape[@]}") ;;
    irregular) day_kind=irregular; day_options=("${day_irregular_shape[@]}") ;;
    *) echo "day_set: unknown shape '$shape'" >&2; return 1 ;;
  esac
  day_options+=(--host "$day_host" --date "$day_date")
  if [[ $files == *,* ]]; then
    day_options+=(--indices "$files")
    files=$(tr ',' '\n' <<< "$files" | wc -l)
  else
    day_options+=(--files "$files")
  fi
  day_options+=(--timestamps "$timestamps" --interval "$interval" --devices "$devices"
    --disks "$disks" --seed 1 "$@")
  day_label="${shape}_d${devices}_f${files}_t${timestamps}"
}

# day_define NAME: day_set for the day of that name, and day_mb (its input
# in MB, roughly: it sorts the days before they are made) and day_text (a
# description). Fails for a name that is no day.
day_define() {
  local h=$day_default_host
  case "$1" in
    t1440_d200)  day_set regular "$h" 200 20 1440 2 59;     day_mb=135 ;;
    t1440_d2000) day_set regular "$h" 2000 200 1440 2 59;   day_mb=1300 ;;
    t24_d200)    day_set regular "$h" 200 20 24 61 59;      day_mb=65 ;;
    t24_d2000)   day_set regular "$h" 2000 200 24 61 59;    day_mb=650 ;;
    t96_d200)    day_set regular "$h" 200 20 96 4 60;       day_mb=17 ;;
    t96_d2000)   day_set regular "$h" 2000 200 96 4 60;     day_mb=170 ;;
    # The large day of earlier benchmarks, in the same folder.
    t96_d16000)  day_set regular "$h" 16000 2000 96 4 60;   day_mb=1350 ;;
    i1440_d2000) day_set irregular "$h" 2000 200 1440 2 59; day_mb=650 ;;
    i24_d2000)   day_set irregular "$h" 2000 200 24 61 59;  day_mb=320 ;;
    s_crlf)      day_set regular "$h" 200 20 12 4 60 --system-type Symmetrix; day_mb=2 ;;
    s_lf)        day_set regular "$h" 200 20 12 4 60 --system-type Symmetrix --lf; day_mb=2 ;;
    # The system line of a Clariion is not checked against the host.
    s_clariion)  day_set regular CK2000123456 200 20 12 4 60 --system-type Clariion; day_mb=2 ;;
    s_ts1)       day_set regular "$h" 200 20 12 1 60;       day_mb=1 ;;
    s_irregular) day_set irregular "$h" 400 40 12 4 60;     day_mb=1 ;;
    s_one_file)  day_set regular "$h" 200 20 1 4 60;        day_mb=1 ;;
    s_1440)      day_set regular "$h" 8 4 1440 2 59;        day_mb=6 ;;
    s_sparse)    day_set regular "$h" 64 8 0,1,5,17,300,301,302,1000,1438,1439 2 59; day_mb=1 ;;
    *) echo "no day named '$1'" >&2; return 1 ;;
  esac
  local -a o=("${day_options[@]}")
  local files shape="40 metrics"
  files=$(_day_option --files "${o[@]}") ||
    files="$(tr ',' '\n' <<< "$(_day_option --indices "${o[@]}")" | wc -l) sparse"
  [ "$day_kind" = tidy ] || shape="the irregular shape"
  day_text="$files files x $(_day_option --timestamps "${o[@]}") timestamps"
  day_text+=" $(_day_option --interval "${o[@]}") s apart, $(_day_option --devices "${o[@]}") devices"
  day_text+=" of $shape, $(_day_option --disks "${o[@]}") disks"
}

# _day_option NAME OPTION...: the value of option NAME in the list; fails
# when it is not there.
_day_option() {
  local name=$1
  shift
  while [ $# -gt 1 ]; do
    if [ "$1" = "$name" ]; then printf '%s' "$2"; return 0; fi
    shift
  done
  return 1
}

# day_is NAME: true when NAME is a day that day_define knows.
day_is() { day_define "$1" > /dev/null 2>&1; }

# day_make: prints the folder of the day that day_set or day_define last
# described (the folder that holds its host's folder), generating the day
# first when it is not in the cache yet.
day_make() {
  local hash dir
  hash=$(printf '%s ' "${day_options[@]}" | md5sum | cut -c1-8)
  # The paths stay short: the program takes a limited archive path.
  dir="$day_cache/${day_label}_$hash"
  if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    echo "   generating $day_label ($hash) ..." >&2
    if ! "$day_generator" --out "$dir" "${day_options[@]}" >&2; then
      echo "generation of $day_label failed: $day_generator ${day_options[*]}" >&2
      return 1
    fi
    printf '%s\n' "${day_options[*]}" > "$dir/options.txt"
    touch "$dir/.complete"
  fi
  printf '%s\n' "$dir"
}

# day_folder NAME: day_define NAME, then day_make.
day_folder() { day_define "$1" && day_make; }
