#!/bin/sh
# Builds the fuzz targets with clang in their own build folder, or runs one of them for a
# bounded time over its committed seeds. Fails on any crash, leak, timeout or sanitizer report.
#   run-fuzz.sh build BUILD_DIR CLANGXX
#   run-fuzz.sh run BUILD_DIR TARGET SECONDS
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
build=$2

case "$mode" in
build)
    clangxx=$3
    cmake -S "$here/project" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clangxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2
    ;;
run)
    target=$3
    seconds=$4
    # New inputs go to a scratch folder; the committed seeds are only read.
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/$target.log"
    mkdir -p "$work" "$artifacts"
    set +e
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$work" "$here/corpus/$target" >"$log" 2>&1
    status=$?
    set -e
    tail -n 20 "$log"
    if [ "$status" -ne 0 ]; then
        echo "$target: libFuzzer exited with $status; inputs kept in $artifacts" >&2
        exit 1
    fi
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
        echo "$target: sanitizer report in $log" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 build BUILD_DIR CLANGXX | run BUILD_DIR TARGET SECONDS" >&2
    exit 2
    ;;
esac
