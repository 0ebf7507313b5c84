#!/bin/sh
# Makes the README's picture from a real run: the built glyphpad-window on a
# 640x400 Xvfb, a few keys typed through xdotool, the screen taken with xwd.
# Usage: tools/readme_picture.sh [OUTPUT.png]   (default doc/glyphpad-window.png)
set -eu
cd "$(dirname "$0")/.."
build=build/release
output=${1:-doc/glyphpad-window.png}
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libsdl2-dev xvfb xdotool x11-apps
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target glyphpad-window >/dev/null
scratch=$(mktemp -d)
trap 'kill $toy $server 2>/dev/null || true; rm -rf "$scratch"' EXIT
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$scratch/display")
export DISPLAY
SDL_AUDIODRIVER=dummy "$build/runtime/window/glyphpad-window" </dev/null >/dev/null 2>&1 &
toy=$!
sleep 1
# One key at a time: keys typed ahead of a glyph are not shown.
for key in shift+h i shift+1 ctrl+c F1 shift+g l y p h shift+p a d; do
    xdotool key "$key"
    sleep 0.3
done
xwd -root -silent >"$scratch/screen.xwd"
/usr/bin/python3 tools/xwd_to_png.py "$scratch/screen.xwd" "$output"
echo "wrote $output"
