# shellcheck shell=bash
# The name of the interval file that the program writes for a day, worked
# out from the day, so that scripts hold a date in one variable only.
# Sourced; defines functions only.

# cpc_day DATE: DATE (YYYYMMDD) as the interval file's name writes it:
# year, English month abbreviation, day of the month (20120222: 2012Feb22).
cpc_day() {
  LC_ALL=C date -u -d "$1" +%Y%b%d
}

# cpc_name HOST DATE: the interval file's name, tuvo_<HOST>_<cpc_day>_1.cpc.
cpc_name() {
  local day
  day=$(cpc_day "$2") || return 1
  printf 'tuvo_%s_%s_1.cpc\n' "$1" "$day"
}
