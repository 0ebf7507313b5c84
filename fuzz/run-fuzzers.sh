#!/bin/sh
# Builds the fuzz targets with clang, makes their seed corpora and runs each
# target for a bounded time, with leak detection, on one core or several;
# then prints each target's inputs and inputs per second, and the total.
#
#   fuzz/run-fuzzers.sh [-j JOBS] [-s SECONDS] [BUILD_DIR [TARGET...]]
#
# JOBS: fuzzing processes per target, sharing its corpus (libFuzzer's -jobs
# with as many workers; default 1, or FUZZ_JOBS). SECONDS: how long each
# target runs (default 24, or FUZZ_SECONDS), one target after another.
# BUILD_DIR: default build/fuzz in the source tree. TARGET: key_decoder,
# console_keyboard, dom_key_map, sdl_key_map, glyph_records (default: all).
# Environment: CXX_FUZZ, the clang++ to use (default clang++, else clang++-14).
#
# Exits non-zero when a target crashes, hangs (10 s on one input), leaks or
# finds a property broken; the input that did it is kept in
# BUILD_DIR/artifacts/TARGET/ and shown in hex, the target's output in
# BUILD_DIR/logs/TARGET/. New inputs found are kept in BUILD_DIR/corpus/TARGET/
# for the next run.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${FUZZ_JOBS:-1}
seconds=${FUZZ_SECONDS:-24}
while [ $# -gt 0 ]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        -s) seconds=$2; shift 2 ;;
        -h|--help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "run-fuzzers: unknown option $1 (see --help)" >&2; exit 2 ;;
        *) break ;;
    esac
done
case $jobs$seconds in
    *[!0-9]*) echo "run-fuzzers: JOBS and SECONDS are whole numbers" >&2; exit 2 ;;
esac
[ "$jobs" -ge 1 ] || jobs=1
build=${1:-$root/build/fuzz}
[ $# -gt 0 ] && shift
case $build in
    /*) ;;
    *) build=$(pwd)/$build ;;
esac
all_targets="key_decoder console_keyboard dom_key_map sdl_key_map glyph_records"
targets=${*:-$all_targets}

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

build_jobs=$(nproc 2>/dev/null || echo 2)
echo "== building the fuzz targets with $cxx into $build"
cmake -S "$root" -B "$build" \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGLYPHPAD_FUZZ=ON \
    -DGLYPHPAD_TESTS=OFF >/dev/null
build_targets=""
for name in $targets; do build_targets="$build_targets ${name}_fuzz"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$build_jobs" --target $build_targets fuzz_seeds

# What each target is given besides its corpus. The key decoder holds no
# more than 256 bytes of one sequence: 320 bytes reach every path, with its
# plan of reads; longer inputs only slow it down.
target_options() {
    case $1 in
        key_decoder) echo "-max_len=320 -dict=$root/fuzz/key_decoder.dict" ;;
        console_keyboard | dom_key_map | sdl_key_map) echo "-max_len=1024" ;;
        *) echo "" ;;
    esac
}

status=0
total_runs=0
summary=""
for name in $targets; do
    target=${name}_fuzz
    corpus=$build/corpus/$name
    artifacts=$build/artifacts/$name
    logs=$build/logs/$name
    seeds=$build/fuzz/seeds/$name
    mkdir -p "$corpus" "$artifacts" "$logs"
    rm -f "$logs"/*.log
    echo "== $target: $jobs job(s) for $seconds s"
    # Each job writes its own log: libFuzzer's -jobs names them fuzz-N.log
    # in the working directory.
    failed=0
    # shellcheck disable=SC2046
    (cd "$logs" &&
        if [ "$jobs" -gt 1 ]; then set -- -jobs="$jobs" -workers="$jobs"; else set --; fi &&
        ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$build/fuzz/$target" "$@" \
            $(target_options "$name") \
            -max_total_time="$seconds" \
            -timeout=10 \
            -detect_leaks=1 \
            -rss_limit_mb=2048 \
            -print_final_stats=1 \
            -artifact_prefix="$artifacts/" \
            "$corpus" "$seeds" >"$logs/run.log" 2>&1) || failed=1
    for artifact in "$artifacts"/*; do
        [ -f "$artifact" ] && failed=1
    done
    # Inputs tried: the sum of every job's count (the parent of several
    # copies their logs into its own).
    job_logs="$logs/run.log"
    [ "$jobs" -gt 1 ] && job_logs=$(ls "$logs"/fuzz-*.log 2>/dev/null || true)
    # shellcheck disable=SC2086
    runs=$(cat $job_logs /dev/null | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
    rate=$((runs / seconds))
    total_runs=$((total_runs + runs))
    line=$(printf '%-17s %3d job(s) %5d s %14d inputs %10d inputs/s %10d per job' \
        "$name" "$jobs" "$seconds" "$runs" "$rate" $((rate / jobs)))
    summary="$summary$line
"
    if [ $failed -eq 0 ]; then
        echo "== $target: no crash, hang, leak or broken property; $runs inputs, $rate inputs/s"
    else
        status=1
        echo "== $target FAILED; its output:" >&2
        for log in "$logs"/*.log; do
            grep -E "property broken|ERROR|SUMMARY|^==[0-9]+==|#[0-9]+ +in " "$log" | head -40 >&2 || true
        done
        echo "== the inputs that did it:" >&2
        for artifact in "$artifacts"/*; do
            [ -f "$artifact" ] || continue
            echo "$artifact:" >&2
            od -An -tx1 -v "$artifact" | head -40 >&2
        done
    fi
done
echo "== inputs tried"
printf '%s' "$summary"
echo "all targets: $total_runs inputs"
exit $status
