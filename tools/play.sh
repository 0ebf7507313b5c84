#!/bin/sh
# Builds GlyphPad (installing what the build needs) and starts it: the window
# toy in a desktop session (DISPLAY or WAYLAND_DISPLAY set) when it was built,
# the terminal toy otherwise. `tools/play.sh terminal` forces the terminal;
# `tools/play.sh web` builds the browser toy's site, serves it on
# 127.0.0.1 and opens it in Chromium where that is installed.
set -eu
cd "$(dirname "$0")/.."
where=${1:-}
case $where in
    "" | terminal | web) ;;
    *) echo "usage: tools/play.sh [terminal | web]" >&2; exit 2 ;;
esac
if [ "$where" = web ]; then
    tools/install-deps.sh cmake make emscripten python3
    echo "Building GlyphPad for the browser..."
    tools/build-web.sh build/site >/dev/null
    port=${GLYPHPAD_WEB_PORT:-8000}
    address="http://127.0.0.1:$port/index.html"
    /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/site >/dev/null 2>&1 &
    server=$!
    trap 'kill "$server" 2>/dev/null' EXIT INT TERM
    sleep 1
    printf '%s\n' "GlyphPad is served at $address (Ctrl+C here ends the server)." \
        'Press a key on its page to start; Ctrl+Pause, or Ctrl+\ held for two seconds, stops it.'
    browser=""
    for candidate in chromium chromium-browser google-chrome microsoft-edge; do
        if command -v "$candidate" >/dev/null 2>&1; then browser=$candidate; break; fi
    done
    if [ -n "$browser" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
        # As root Chromium runs only without its sandbox.
        if [ "$(id -u)" -eq 0 ]; then set -- --no-sandbox; else set --; fi
        "$browser" "$@" --new-window "$address" >/dev/null 2>&1 || true
    else
        echo "Open that address in Chrome, Edge or another browser built on Chromium."
    fi
    wait "$server"
    exit 0
fi
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libncurses-dev libsdl2-dev libsystemd-dev \
    libwayland-dev libwayland-bin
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
