#!/bin/sh
# Builds GlyphPad in Release and prints its figures, one per line.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libgtest-dev libvterm-dev libncurses-dev \
    pulseaudio pulseaudio-utils libasound2-plugins
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target glyphpad_bench >/dev/null
exec build/bench/bench/glyphpad_bench "$@"
