#!/bin/sh
# Builds GlyphPad (installing what the build needs) and starts it: the window
# toy in a desktop session (DISPLAY or WAYLAND_DISPLAY set) when it was built,
# the terminal toy otherwise. `tools/play.sh terminal` forces the terminal.
set -eu
cd "$(dirname "$0")/.."
where=${1:-}
case $where in
    "" | terminal) ;;
    *) echo "usage: tools/play.sh [terminal]" >&2; exit 2 ;;
esac
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libncurses-dev libsdl2-dev libsystemd-dev
echo "Building GlyphPad..."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" --target glyphpad >/dev/null
window=build/release/runtime/window/glyphpad-window
if [ -z "$where" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } &&
    cmake --build build/release -j"$(nproc)" --target glyphpad-window >/dev/null 2>&1 && [ -x "$window" ]; then
    # GNOME keeps its answer to the toy's request to hold the shortcuts only
    # for a toy it matches with a desktop entry.
    tools/desktop_entry.sh "$window"
    printf '%s\n' 'Starting GlyphPad in a window: Ctrl+Pause, or Ctrl+\ held for two seconds, stops it.'
    sleep 1
    exec "$window"
fi
printf '%s\n' 'Starting GlyphPad: Ctrl+\ held for two seconds stops it.'
sleep 1
exec build/release/glyphpad
