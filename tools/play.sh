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
    # The first free port from 8000 (or GLYPHPAD_WEB_PORT) on: another
    # server may hold it.
    wanted=${GLYPHPAD_WEB_PORT:-8000}
    port=$(/usr/bin/python3 -c '
import socket, sys
for port in range(int(sys.argv[1]), int(sys.argv[1]) + 100):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            continue
        print(port)
        break
' "$wanted")
    if [ -z "$port" ]; then
        echo "No free port from $wanted to $((wanted + 99)) on 127.0.0.1: set GLYPHPAD_WEB_PORT to one." >&2
        exit 1
    fi
    [ "$port" != "$wanted" ] && echo "Port $wanted is taken: serving on port $port instead."
    address="http://127.0.0.1:$port/index.html"
    log=build/site-server.log
    /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/site >"$log" 2>&1 &
    server=$!
    trap 'kill "$server" 2>/dev/null' EXIT INT TERM
    # Until it answers, or says why it cannot.
    tries=0
    until /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=2)' \
        "$address" 2>/dev/null; do
        tries=$((tries + 1))
        if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 50 ]; then
            echo "The web server did not start on port $port:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.2
    done
    printf '%s\n' "GlyphPad is served at $address (Ctrl+C here ends the server)." \
        'Press a key on its page to start; Ctrl+Pause, or Ctrl+\ held for two seconds, stops it.'
    browser=""
    for candidate in chromium chromium-browser google-chrome google-chrome-stable microsoft-edge \
        microsoft-edge-stable; do
        if command -v "$candidate" >/dev/null 2>&1; then browser=$candidate; break; fi
    done
    if [ -z "$browser" ]; then
        echo "No browser built on Chromium is installed: install Debian's chromium" \
            "(sudo apt-get install chromium), or Chrome or Edge, then open that address in it." \
            "Firefox runs the toy too but cannot hold the keyboard."
    elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        # As root Chromium runs only without its sandbox.
        if [ "$(id -u)" -eq 0 ]; then set -- --no-sandbox; else set --; fi
        "$browser" "$@" --new-window "$address" >/dev/null 2>&1 || true
    else
        echo "Open that address in $browser on a desktop."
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
