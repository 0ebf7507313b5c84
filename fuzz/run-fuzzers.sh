#!/bin/sh
# Builds the fuzz targets with clang, makes their seed corpora and runs each
# target for a bounded time, with leak detection.
#
#   fuzz/run-fuzzers.sh [BUILD_DIR]       (default: build/fuzz in the source tree)
#
# Environment: FUZZ_SECONDS, how long each target runs (default 60);
# CXX_FUZZ, the clang++ to use (default clang++, else clang++-14).
# Exits non-zero when a target crashes, hangs (10 s on one input) or leaks;
# the input that did it is kept in BUILD_DIR/artifacts/TARGET/ and shown in hex.
# New inputs found are kept in BUILD_DIR/corpus/TARGET/ for the next run.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/fuzz}
case $build in
    /*) ;;
    *) build=$(pwd)/$build ;;
esac
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc 2>/dev/null || echo 2)

cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
    for candidate in clang++ clang++-14; do
        if command -v "$candidate" >/dev/null 2>&1; then
            cxx=$candidate
            break
        fi
    done
fi
if [ -z "$cxx" ]; then
    echo "run-fuzzers: clang++ not found (apt-get install clang libclang-rt-dev)" >&2
    exit 2
fi

echo "== building the fuzz targets with $cxx into $build"
cmake -S "$root" -B "$build" \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGLYPHPAD_FUZZ=ON \
    -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target key_decoder_fuzz glyph_records_fuzz fuzz_seeds

status=0
for target in key_decoder_fuzz glyph_records_fuzz; do
    name=${target%_fuzz}
    corpus=$build/corpus/$name
    artifacts=$build/artifacts/$name
    seeds=$build/fuzz/seeds/$name
    mkdir -p "$corpus" "$artifacts"
    echo "== $target for $seconds s"
    if ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$build/fuzz/$target" \
            -max_total_time="$seconds" \
            -timeout=10 \
            -detect_leaks=1 \
            -rss_limit_mb=2048 \
            -print_final_stats=1 \
            -artifact_prefix="$artifacts/" \
            "$corpus" "$seeds"; then
        echo "== $target: no crash, hang or leak"
    else
        status=1
        echo "== $target FAILED; the inputs that did it:" >&2
        for artifact in "$artifacts"/*; do
            [ -f "$artifact" ] || continue
            echo "$artifact:" >&2
            od -An -tx1 -v "$artifact" >&2
        done
    fi
done
exit $status
