#!/bin/bash
# Checks the release packages that scripts/package.sh made, as a user gets
# them:
#  - the manual page passes mandoc's and groff's linters without a message;
#  - the three packages exist, named with the version of CMakeLists.txt;
#  - the .deb: its metadata (name, version, dependencies on the C and C++
#    runtime only), lintian without errors and without the tags of a
#    program built without Debian's hardening flags or stripped otherwise,
#    one documents' folder named after the package, and, unpacked into a
#    temporary root, its executable converts the fixture day with its example settings
#    (adjusted to the temporary paths) into the expected files, byte for byte;
#  - the .tar.gz holds the same files and its program reports the version;
#  - the Windows ZIP: its files (no manual page; usage.txt), an .exe that
#    needs no DLL beyond Windows' own, and under Wine, with the example .reg
#    merged (adjusted), the same conversion into the same bytes; /? (the
#    text of usage.txt) and --version.
#
# Usage: tests/packaging/check_packages.sh [PACKAGE_DIR]   (build/packages)
# Installs with apt-get what it needs and the machine lacks. Ends with
# "packages: N passed, N failed"; exit status 0 only when nothing failed.
set -uo pipefail
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
packages=$(realpath -m "${1:-$root_dir/build/packages}")
cd "$root_dir"
source scripts/lib/cpc_name.sh
source scripts/lib/windows_tools.sh

scripts/install-deps.sh lintian mandoc groff-base "${windows_tools_packages[@]}" || exit 2

version=$(sed -n 's/^project(velm_convert_ttp VERSION \([0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
if [[ -z $version ]]; then
  echo "no version found in the project() call of CMakeLists.txt" >&2
  exit 2
fi
deb=$packages/velm-convert-ttp_${version}-1_$(dpkg --print-architecture).deb
tgz=$packages/velm_convert_ttp-${version}-linux-$(uname -m).tar.gz
zip=$packages/velm_convert_ttp-${version}-win64.zip

fixture=$root_dir/tests/fixtures/day
host=000190101234
date=20120222
cpc_file=$(cpc_name "$host" "$date")
manual=$root_dir/docs/velm_convert_ttp.1
wine_exec=$root_dir/cmake/wine_exec.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/velm-packages.XXXXXX")
prefix=$work/wineprefix
cleanup() {
  local server
  if [[ -d $prefix ]] && server=$(wine_server); then
    WINEPREFIX=$prefix "$server" -k >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check TITLE COMMAND...: runs COMMAND in a subshell and counts it; what it
# printed (what is wrong, or lintian's warnings) is shown indented.
check() {
  local title=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "PASS  $title"
    [[ -n $output ]] && printf '%s\n' "$output" | sed 's/^/    /'
    passed=$((passed + 1))
  else
    echo "FAIL  $title"
    [[ -n $output ]] && printf '%s\n' "$output" | sed 's/^/    /'
    failed=$((failed + 1))
  fi
}

# fail MESSAGE: prints it and ends the check (each runs in a subshell).
fail() {
  echo "$*"
  exit 1
}

# The fixture's archive, copied, with a data folder beside it.
fresh_day() {
  rm -rf "$work/day"
  mkdir -p "$work/day/data"
  cp -r "$fixture/archive" "$work/day/archive"
}

# same_as_expected DATA_DIR SUMMARY: both outputs byte for byte as the
# fixture's expected files.
same_as_expected() {
  local ok=0
  cmp "$1/$cpc_file" "$fixture/expected/$cpc_file" || ok=1
  cmp "$2" "$fixture/expected/summary.txt" || ok=1
  return $ok
}

# adjust_settings EXAMPLE OUTPUT DATA ARCHIVE: the example settings file
# with its two values replaced (quoted .reg strings: backslashes doubled).
adjust_settings() {
  local data=${3//\\/\\\\} archive=${4//\\/\\\\} line
  [[ $(grep -c '^"DataDirectory"=' "$1") -eq 1 &&
     $(grep -c '^"EMCDataDirectory"=' "$1") -eq 1 ]] ||
    fail "$1 does not hold each setting once"
  # Lines keep their CR LF ends: read keeps the CR.
  while IFS= read -r line; do
    case $line in
      '"DataDirectory"='*) printf '"DataDirectory"="%s"\r\n' "$data" ;;
      '"EMCDataDirectory"='*) printf '"EMCDataDirectory"="%s"\r\n' "$archive" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$1" >"$2"
}

# has_files DIR FILE...: each FILE exists under DIR.
has_files() {
  local dir=$1 file ok=0
  shift
  for file in "$@"; do
    [[ -f $dir/$file ]] || { echo "missing: $file"; ok=1; }
  done
  return $ok
}

# ---------------------------------------------------------------------------
check_manual_lint() {
  local mandoc_out groff_out
  mandoc_out=$(mandoc -T lint "$manual" 2>&1)
  groff_out=$(groff -man -ww -z "$manual" 2>&1)
  [[ -z $mandoc_out && -z $groff_out ]] ||
    fail "mandoc -T lint:"$'\n'"$mandoc_out"$'\n'"groff -man -ww -z:"$'\n'"$groff_out"
}

check_package_names() {
  local ok=0 file
  for file in "$deb" "$tgz" "$zip"; do
    [[ -f $file ]] || { echo "missing: $file"; ok=1; }
    [[ -f $file.sha256 ]] || { echo "missing: $file.sha256"; ok=1; }
  done
  return $ok
}

check_deb_metadata() {
  local name ver depends ok=0 dep
  name=$(dpkg-deb -f "$deb" Package)
  ver=$(dpkg-deb -f "$deb" Version)
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $name == velm-convert-ttp ]] || { echo "Package: $name"; ok=1; }
  [[ $ver == "$version-1" ]] || { echo "Version: $ver, expected $version-1"; ok=1; }
  [[ -n $depends ]] || { echo "no Depends"; ok=1; }
  while read -r dep; do
    case ${dep%% *} in
      libc6 | libgcc-s1 | libstdc++6) ;;
      *) echo "dependency beyond the C and C++ runtime: $dep"; ok=1 ;;
    esac
  done < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//')
  return $ok
}

check_lintian() {
  # Warnings and notes are shown; only errors fail.
  lintian --fail-on error "$deb"
}

# The program is built with Debian's hardening flags and stripped as Debian
# strips it: lintian, with every tag shown, finds none of the tags that
# say otherwise.
check_lintian_hardening() {
  local report found
  report=$(lintian -I --pedantic "$deb" 2>&1)
  found=$(grep -E 'hardening-no-|binary-has-unneeded-section|unstripped-binary' <<<"$report")
  [[ -z $found ]] || fail "$found"
}

# One documents' folder, named after the package, holds the program's
# documents and Debian's copyright file and changelog.
check_deb_doc_folder() {
  local paths folders file
  paths=$(dpkg-deb -c "$deb" | awk '{print $NF}') || fail "dpkg-deb -c failed"
  folders=$(sed -n 's|^\./usr/share/doc/\([^/]*\)/.*|\1|p' <<<"$paths" | sort -u)
  [[ $folders == velm-convert-ttp ]] || fail "documents' folders: ${folders//$'\n'/ }"
  for file in README.md behaviour.md settings.reg copyright changelog.Debian.gz; do
    grep -qx "\./usr/share/doc/velm-convert-ttp/$file" <<<"$paths" || fail "missing: $file"
  done
}

# The program files every package holds (under its prefix).
linux_doc=share/doc/velm-convert-ttp
linux_files=(bin/velm_convert_ttp share/man/man1/velm_convert_ttp.1.gz
  "$linux_doc/README.md" "$linux_doc/behaviour.md" "$linux_doc/settings.reg")

check_deb_converts() {
  local deb_root=$work/deb-root
  dpkg-deb -x "$deb" "$deb_root" || fail "dpkg-deb -x failed"
  has_files "$deb_root/usr" "${linux_files[@]}" || return 1
  zcat "$deb_root/usr/share/man/man1/velm_convert_ttp.1.gz" | cmp - "$manual" ||
    fail "the installed manual page differs from $manual"

  fresh_day
  adjust_settings "$deb_root/usr/$linux_doc/settings.reg" \
    "$work/settings.reg" "$work/day/data" "$work/day/archive" || return 1
  local status
  (cd "$work/day" && VELM_CONVERT_TTP_REGISTRY=$work/settings.reg \
    "$deb_root/usr/bin/velm_convert_ttp" -host "$host" -date "$date" \
    -perf "$work/day/summary.txt" -top 3 >"$work/out" 2>"$work/err")
  status=$?
  [[ $status -eq 1 ]] || fail "exit status $status, expected 1; output: $(cat "$work/out" "$work/err")"
  [[ ! -s $work/out && ! -s $work/err ]] || fail "output: $(cat "$work/out" "$work/err")"
  same_as_expected "$work/day/data" "$work/day/summary.txt"
}

check_tgz() {
  local tgz_root=$work/tgz top=velm_convert_ttp-${version}-linux-$(uname -m) got
  mkdir -p "$tgz_root"
  tar -xzf "$tgz" -C "$tgz_root" || fail "tar -xzf failed"
  has_files "$tgz_root/$top" "${linux_files[@]}" || return 1
  got=$("$tgz_root/$top/bin/velm_convert_ttp" --version | sed -n 2p)
  [[ $got == "velm_convert_ttp $version" ]] || fail "--version: '$got'"
  # The same program as in the .deb.
  cmp "$tgz_root/$top/bin/velm_convert_ttp" "$work/deb-root/usr/bin/velm_convert_ttp"
}

zip_top=velm_convert_ttp-${version}-win64
windows_doc=share/doc/velm_convert_ttp
windows_files=(bin/velm_convert_ttp.exe "$windows_doc/README.md" "$windows_doc/behaviour.md"
  "$windows_doc/usage.txt" "$windows_doc/settings.reg")

check_zip_contents() {
  local zip_root=$work/zip dlls extra
  mkdir -p "$zip_root"
  (cd "$zip_root" && cmake -E tar xf "$zip") || fail "unpacking the ZIP failed"
  has_files "$zip_root/$zip_top" "${windows_files[@]}" || return 1
  # No manual page: Windows has nothing to read it with.
  [[ ! -e $zip_root/$zip_top/share/man ]] || fail "the ZIP holds share/man"
  # Linked statically: only DLLs that every Windows has.
  dlls=$(x86_64-w64-mingw32-objdump -p "$zip_root/$zip_top/bin/velm_convert_ttp.exe" |
    sed -n 's/^\s*DLL Name: //p')
  [[ -n $dlls ]] || fail "no imported DLL found"
  extra=$(grep -viE '^(kernel32|advapi32|msvcrt|user32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls")
  [[ -z $extra ]] || fail "the .exe needs DLLs that Windows lacks: $extra"
}

# winpath PATH: the folder as the Windows program sees it through drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Runs the unzipped program under Wine with the arguments given.
run_windows() {
  (cd "$work" && "$wine_exec" "$prefix" "$work/zip/$zip_top/bin/velm_convert_ttp.exe" "$@")
}

check_zip_converts_under_wine() {
  fresh_day
  adjust_settings "$work/zip/$zip_top/$windows_doc/settings.reg" \
    "$work/settings-win.reg" "$(winpath "$work/day/data")" \
    "$(winpath "$work/day/archive")" || return 1
  # The administrator's way: merge the .reg file into the registry.
  "$wine_exec" "$prefix" reg import "$(winpath "$work/settings-win.reg")" >/dev/null 2>&1 ||
    fail "reg import of the example settings failed"
  local status
  run_windows -host "$host" -date "$date" -perf "$(winpath "$work/day/summary.txt")" \
    -top 3 >"$work/out" 2>"$work/err"
  status=$?
  [[ $status -eq 1 ]] || fail "exit status $status, expected 1; output: $(cat "$work/out" "$work/err")"
  [[ ! -s $work/out && ! -s $work/err ]] || fail "output: $(cat "$work/out" "$work/err")"
  same_as_expected "$work/day/data" "$work/day/summary.txt"
}

check_zip_help_and_version() {
  local status usage version_line
  run_windows '/?' >"$work/out" 2>"$work/err"
  status=$?
  usage=$(tr -d '\r' <"$work/out")
  [[ $status -eq 0 && ! -s $work/err ]] || fail "/?: exit status $status, $(cat "$work/err")"
  grep -q '^Usage: velm_convert_ttp -host' <<<"$usage" || fail "/?: no usage text: $usage"
  grep -qF 'registry key HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\RIREririv' <<<"$usage" ||
    fail "/?: the registry key is not named: $usage"
  version_line=$(run_windows --version | tr -d '\r' | sed -n 2p)
  [[ $version_line == "velm_convert_ttp $version" ]] || fail "--version: '$version_line'"
  # The ZIP's usage.txt is that text, and the README it names is there.
  cmp "$work/out" "$work/zip/$zip_top/$windows_doc/usage.txt" || fail "usage.txt differs from /?"
  grep -qF "Manual: ${windows_doc//\//\\}\README.md of the package." <<<"$usage" ||
    fail "/?: the README is not named: $usage"
}

echo "== release packages of version $version in $packages"
check "manual page: mandoc -T lint and groff -man -ww -z say nothing" check_manual_lint
check "packages named with version $version, each with its checksum" check_package_names
if [[ -f $deb ]]; then
  check ".deb: name, version, only the C and C++ runtime as dependencies" check_deb_metadata
  check ".deb: lintian finds no error" check_lintian
  check ".deb: hardened and stripped as Debian builds its programs (lintian -I --pedantic)" \
    check_lintian_hardening
  check ".deb: one documents' folder, /usr/share/doc/velm-convert-ttp" check_deb_doc_folder
  check ".deb unpacked: the installed program and example settings convert the fixture day" \
    check_deb_converts
fi
[[ -f $tgz ]] && check ".tar.gz: the same files and program, version $version" check_tgz
if [[ -f $zip ]]; then
  check "ZIP: the program and documents, no manual page; no DLL beyond Windows' own" \
    check_zip_contents
  check "ZIP under Wine: the merged example settings and the .exe convert the fixture day" \
    check_zip_converts_under_wine
  check "ZIP under Wine: /? prints the usage that usage.txt holds, --version the package version" \
    check_zip_help_and_version
fi

echo "packages: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
