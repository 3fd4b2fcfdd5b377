# shellcheck shell=bash
# Builds another commit's engine, in Release, with velm_convert_day from
# this tree's tools/convert_day.cc linked against it (see
# scripts/lib/base_project/), for scripts/compare_outputs.sh and the
# --against section of scripts/bench.sh. Sourced; defines functions only.

# base_resolve COMMIT: prints the full hash of COMMIT (any commit-ish);
# fails with a message when it names no commit.
base_resolve() {
  local hash
  if ! hash=$(git rev-parse --verify --quiet "$1^{commit}"); then
    echo "'$1' names no commit" >&2
    return 1
  fi
  printf '%s\n' "$hash"
}

# base_build ROOT HASH DIR: builds commit HASH of the repository at ROOT in
# DIR: its files in DIR/src (git archive, so no worktree is registered),
# the build in DIR/build, the build's output in DIR/build.log. Prints the
# path of the velm_convert_day it makes. A DIR made for the same commit
# before is reused (only what changed is built again); a DIR made for
# another commit is refused.
base_build() {
  local root=$1 hash=$2 dir=$3
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/commit.txt" ] && [ "$(cat "$dir/commit.txt")" != "$hash" ]; then
    echo "$dir holds the build of commit $(cat "$dir/commit.txt"), not of $hash" >&2
    return 1
  fi
  if [ ! -f "$dir/src/.complete" ]; then
    rm -rf "$dir/src" "$dir/build"
    mkdir -p "$dir/src"
    if ! git -C "$root" archive --format=tar "$hash" | tar -x -C "$dir/src"; then
      echo "could not extract commit $hash into $dir/src" >&2
      return 1
    fi
    printf '%s\n' "$hash" > "$dir/commit.txt"
    touch "$dir/src/.complete"
  fi
  echo "   building commit ${hash:0:12} in $dir ..." >&2
  if ! { cmake -S "$root/scripts/lib/base_project" -B "$dir/build" -G Ninja \
           -DCMAKE_BUILD_TYPE=Release -DVELM_BASE_SOURCE="$dir/src" \
           -DVELM_CONVERT_DAY_SOURCE="$root/tools/convert_day.cc" &&
         cmake --build "$dir/build"; } > "$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    echo "the build of commit $hash failed (whole log: $dir/build.log)" >&2
    return 1
  fi
  printf '%s\n' "$dir/build/velm_convert_day_base"
}
