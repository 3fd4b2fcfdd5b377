#!/usr/bin/env bash
# Checks that every test docs/behaviour.md cites exists in tests/, so that
# a renamed or removed test cannot leave the behaviour notes pointing at
# nothing. The notes cite tests as GoogleTest lists them, `Suite.Name` in
# backquotes (both parts begin with a capital letter). A cited test exists
# when tests/ defines it with TEST, TEST_F or TYPED_TEST of that suite and
# name, or with TEST_P or TYPED_TEST_P of that suite and name and an
# INSTANTIATE_TEST_SUITE_P or INSTANTIATE_TYPED_TEST_SUITE_P of that suite
# (a parameterised test that is never instantiated never runs).
#
# Usage: scripts/check_docs.sh [repository root]   (default: this script's)
# Exit status 0 when every cited test exists; 1, naming the missing ones,
# when one does not or when the notes cite no test at all (a changed
# citation form would otherwise make this check pass on nothing).
# CTest runs it as DocsCheck.BehaviourCitesExistingTests.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
doc="$root/docs/behaviour.md"
tests="$root/tests"

# shellcheck disable=SC2016  # the backquotes are the pattern's own
mapfile -t cited < <(grep -oE '`[A-Z][A-Za-z0-9_]*\.[A-Z][A-Za-z0-9_]*`' "$doc" |
  tr -d '`' | sort -u)
if [ "${#cited[@]}" -eq 0 ]; then
  echo "check_docs: docs/behaviour.md cites no test as \`Suite.Name\`" >&2
  exit 1
fi

# The test sources as one line, with line comments removed, so that a
# definition whose arguments are wrapped over lines is still found and a
# commented-out one is not. Each definition becomes "MACRO Suite Name" and
# each instantiation "INSTANTIATE Suite", one per line.
definitions=$(find "$tests" -type f \( -name '*.cc' -o -name '*.h' \) -print0 |
  sort -z | xargs -0 cat | sed 's://.*$::' | tr '\n' ' ' |
  grep -oE '\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+ *\)|\bINSTANTIATE_(TYPED_)?TEST_SUITE_P\( *[A-Za-z0-9_]+ *, *[A-Za-z0-9_]+' |
  sed -E 's/^INSTANTIATE_(TYPED_)?TEST_SUITE_P\( *[A-Za-z0-9_]+ *, *([A-Za-z0-9_]+)$/INSTANTIATE \2/;
          s/^([A-Z_]+)\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+) *\)$/\1 \2 \3/')

missing=()
for test in "${cited[@]}"; do
  suite=${test%%.*}
  name=${test#*.}
  if grep -qxE "(TEST|TEST_F|TYPED_TEST) $suite $name" <<<"$definitions"; then
    continue
  fi
  if grep -qxE "(TEST_P|TYPED_TEST_P) $suite $name" <<<"$definitions" &&
    grep -qx "INSTANTIATE $suite" <<<"$definitions"; then
    continue
  fi
  missing+=("$test")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "check_docs: docs/behaviour.md cites ${#missing[@]} test(s) that tests/ does not define:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "check_docs: all ${#cited[@]} tests cited in docs/behaviour.md exist"
