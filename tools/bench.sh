#!/bin/sh
# Builds GlyphPad in Release and prints its figures, one per line: the
# terminal toy's, then the window toy's beside a minimal SDL2 program's (on a
# private Xvfb; only when glyphpad-window is built).
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libgtest-dev libvterm-dev libncurses-dev \
    pulseaudio pulseaudio-utils libasound2-plugins libsdl2-dev libxtst-dev xvfb
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target glyphpad_bench >/dev/null
build/bench/bench/glyphpad_bench "$@"
if cmake --build build/bench --target help | grep glyphpad_window_bench >/dev/null; then
    cmake --build build/bench -j"$(nproc)" --target glyphpad_window_bench >/dev/null
    build/bench/bench/glyphpad_window_bench
fi
