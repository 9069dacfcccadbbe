#!/bin/sh
# Builds the fuzz targets with clang in their own build folder, runs one of them as a smoke, or
# explores with one for longer.
#   run-fuzz.sh build BUILD_DIR CLANGXX
#   run-fuzz.sh run BUILD_DIR TARGET RUNS SECONDS
#   run-fuzz.sh explore BUILD_DIR TARGET SECONDS [JOBS]
#
# A smoke is the same run every time: a fixed seed, a fixed number of inputs (SECONDS only
# bounds a slow machine) and a scratch corpus emptied first, so it fails on what a fresh clone
# finds too and never on what earlier runs happened to grow. It fails on any crash, leak,
# hang or sanitizer report. Exploring varies the seed and keeps its corpus in
# BUILD_DIR/explore/TARGET from run to run; what it finds is kept in BUILD_DIR/found/TARGET,
# to be fixed and added to the target's seeds.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
build=$2
# Qt's hashes would otherwise order their items differently in every process.
export QT_HASH_SEED=0

check_log() {
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$2"; then
        echo "$1: sanitizer report in $2" >&2
        exit 1
    fi
}

case "$mode" in
build)
    clangxx=$3
    cmake -S "$here/project" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clangxx" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2
    ;;
run)
    target=$3
    runs=$4
    seconds=$5
    # New inputs go to a scratch folder; the committed seeds are only read.
    work="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/$target.log"
    rm -rf "$work" "$artifacts"
    mkdir -p "$work" "$artifacts"
    set +e
    # A hang is an input that takes seconds; a busy machine only makes inputs slower by a
    # small factor.
    "$build/$target" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$work" "$here/corpus/$target" >"$log" 2>&1
    status=$?
    set -e
    tail -n 20 "$log"
    if [ "$status" -ne 0 ]; then
        echo "$target: libFuzzer exited with $status; inputs kept in $artifacts" >&2
        exit 1
    fi
    check_log "$target" "$log"
    ;;
explore)
    target=$3
    seconds=$4
    jobs=${5:-1}
    work="$build/explore/$target"
    found="$build/found/$target"
    log="$build/explore-$target.log"
    mkdir -p "$work" "$found"
    set +e
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$found/" -print_final_stats=1 \
        "$work" "$here/corpus/$target" >"$log" 2>&1
    set -e
    tail -n 5 "$log"
    if [ -n "$(ls -A "$found")" ]; then
        echo "$target: findings in $found (replay one with: $build/$target FILE)" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 build BUILD_DIR CLANGXX | run BUILD_DIR TARGET RUNS SECONDS" \
        "| explore BUILD_DIR TARGET SECONDS [JOBS]" >&2
    exit 2
    ;;
esac
