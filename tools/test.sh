#!/bin/sh
# Builds GlyphPad and runs every test: the unit and end-to-end tests, again
# under AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer,
# then the fuzzers for a bounded time. Installs what it needs first.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libgtest-dev libgmock-dev libvterm-dev \
    clang libclang-rt-dev

. tools/suite.sh

run_suite tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite asan -DGLYPHPAD_SANITIZE=address
# ThreadSanitizer cannot map its shadow memory under some kernels' address
# randomisation; without randomisation it always can.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi
TSAN_OPTIONS=halt_on_error=1 $norandom sh -c 'set -eu; . tools/suite.sh; run_suite tsan -DGLYPHPAD_SANITIZE=thread'

echo "== fuzzers"
fuzz/run-fuzzers.sh build/fuzz
echo "All tests passed."
