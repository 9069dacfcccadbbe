#!/bin/sh
# A smoke reads the committed seeds and nothing that an earlier run left in its scratch corpus,
# so a finding of a long run never turns up in a later smoke by chance.
#   smoke-starts-empty.sh BUILD_DIR TARGET
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
target=$2
scratch="$build/corpus/$target"
mkdir -p "$scratch"
printf 'left by an earlier run' >"$scratch/leftover"
"$here/run-fuzz.sh" run "$build" "$target" 100 60 >/dev/null
seeds=$(ls "$here/corpus/$target" | wc -l)
if ! grep -q "seed corpus: files: $seeds " "$build/$target.log"; then
    echo "the smoke did not start from the $seeds committed seeds alone:" >&2
    grep -E 'files found|seed corpus' "$build/$target.log" >&2
    exit 1
fi
