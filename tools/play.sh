#!/bin/sh
# Builds GlyphPad (installing what the build needs) and starts it.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libncurses-dev
echo "Building GlyphPad..."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target glyphpad >/dev/null
printf '%s\n' 'Starting GlyphPad: Ctrl+\ stops it.'
sleep 1
exec build/release/glyphpad
