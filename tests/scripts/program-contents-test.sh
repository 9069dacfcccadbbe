#!/usr/bin/env bash
# A program holds none of the classes named in a list (one a line): no function, vtable or
# type information of theirs among its symbols. With "--holds" it must hold every one of
# them that has code, which shows that the list and the symbol reading find what they seek.
set -uo pipefail
holds=false
if [ "${1:-}" = --holds ]; then
  holds=true
  shift
fi
program=${1:?usage: program-contents-test.sh [--holds] PROGRAM CLASS-LIST}
list=${2:?usage: program-contents-test.sh [--holds] PROGRAM CLASS-LIST}
names=$(grep -v '^$' "$list" | paste -sd '|')
[ -n "$names" ] || { echo "no class names in $list"; exit 1; }
found=$(nm -C --defined-only "$program" | cut -d' ' -f3- |
  grep -oE "(^|[^A-Za-z0-9_])($names)(::|$)" | grep -oE "$names" | sort | uniq -c)
if $holds; then
  [ -n "$found" ] || { echo "$program holds none of the classes in $list"; exit 1; }
  echo "$program holds:"
  echo "$found"
  exit 0
fi
if [ -n "$found" ]; then
  echo "$program holds code it must not (symbols per class):"
  echo "$found"
  exit 1
fi
echo "$program holds none of the $(grep -vc '^$' "$list") classes in $list"
