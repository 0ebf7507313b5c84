#!/bin/sh
# Builds GlyphPad in Release and prints its figures, one per line: the
# terminal toy's, then the window toy's beside a minimal SDL2 program's, on a
# private Xvfb and under a private headless sway (only when glyphpad-window
# is built, and the Wayland figures only with libwayland-dev, libwayland-bin
# and libxkbcommon-dev).
#   tools/bench.sh            every figure
#   tools/bench.sh window     the window toy's only (X11, then sway)
#   tools/bench.sh web        the browser toy's only, in Chromium on Xvfb,
#                             beside a minimal emscripten page
#   tools/bench.sh tone       the tone's only: key to onset in the terminal,
#                             the window and the browser, each beside a
#                             minimal program, on a PulseAudio and a
#                             PipeWire null sink, and the joins under load
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = web ]; then
    tools/install-deps.sh cmake make emscripten chromium python3-websocket xvfb xdotool openbox
    tools/build-web.sh build/bench-web/site >/dev/null
    minimal=build/bench-web/minimal
    mkdir -p "$minimal"
    NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs" em++ -O2 -sASYNCIFY -sMODULARIZE=1 \
        -sEXPORT_NAME=createMinimal -sENVIRONMENT=web bench/minimal_web_page.cpp -o "$minimal/minimal_web_page.js"
    cp bench/minimal_web_page.html "$minimal/"
    exec /usr/bin/python3 bench/web_figures.py build/bench-web/site "$minimal" tests/web/devtools.py
fi
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libgtest-dev libvterm-dev libncurses-dev \
    pulseaudio pulseaudio-utils libasound2-plugins pipewire pipewire-pulse wireplumber dbus \
    libsdl2-dev libxtst-dev xvfb \
    sway swaybg xwayland grim libgl1-mesa-dri libwayland-dev libwayland-bin libxkbcommon-dev
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_TESTS=OFF >/dev/null
if [ "${1:-}" != window ]; then
    cmake --build build/bench -j"$(nproc)" --target glyphpad_bench >/dev/null
    build/bench/bench/glyphpad_bench "$@"
fi
if [ "${1:-}" = tone ]; then
    # The window and browser toys' tone beside minimal programs.
    tools/install-deps.sh emscripten chromium python3-websocket openbox xdotool
    tools/build-web.sh build/bench-web/site >/dev/null
    cmake --build build/bench -j"$(nproc)" --target glyphpad_x_tone_bench >/dev/null
    build/bench/bench/glyphpad_x_tone_bench build/bench-web/site
    exit 0
fi
targets=$(cmake --build build/bench --target help)
for bench in glyphpad_window_bench glyphpad_wayland_bench; do
    if printf '%s\n' "$targets" | grep "$bench" >/dev/null; then
        cmake --build build/bench -j"$(nproc)" --target "$bench" >/dev/null
        "build/bench/bench/$bench"
    fi
done
