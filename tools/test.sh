#!/bin/sh
# Builds GlyphPad and runs every test: the unit and end-to-end tests, again
# under AddressSanitizer+UndefinedBehaviorSanitizer and under ThreadSanitizer,
# the Debian package through lintian and the validators, then the fuzzers for
# a bounded time. Installs what it needs first: the console test's virtual PC
# needs QEMU, busybox-static for its initramfs and depmod (kmod) for the
# Debian kernel it downloads.
set -eu
cd "$(dirname "$0")/.."
# The window toy builds with SDL2 and sd-bus (libsystemd-dev, for logind's
# lock on the power keys); its tests need an X server (xvfb), XTEST keys
# (xdotool, libxtst-dev), screenshots (xwd from x11-apps) and keyboard
# layouts (x11-xkb-utils). The X session's guard on the server's keys builds
# with XInput 2 (libxi-dev); its tests add a keyboard device with xinput and
# connect as a client the server does not trust with xauth's cookie.
# dbus-x11 is there so that the tests prove the toy leaves no autolaunched
# D-Bus daemon behind when there is no session bus.
# Several monitors come from Xorg's dummy driver, set up with xrandr
# (x11-xserver-utils). The Wayland tests run a headless sway (with swaybg
# and xwayland), take screenshots with grim, draw through Mesa's software
# EGL (libgl1-mesa-dri), and build a virtual keyboard of their own
# (libwayland-dev, wayland-scanner from libwayland-bin, libxkbcommon-dev);
# the window toy makes its own shortcuts inhibitor under GNOME Shell through
# the same wayland-scanner.
# The Wayland session runs the toy under cage, nested in that sway.
# The test of a sound server that starts after the toy runs the benchmark's
# PulseAudio null sink (pulseaudio, parec from pulseaudio-utils), which the
# toy reaches through ALSA's pulse plugin (libasound2-plugins). The tone
# tests run that null sink on PulseAudio and on PipeWire (pipewire,
# pipewire-pulse, wireplumber, with a session bus of its own from dbus).
# The window manager tests run the toy under xfwm4, openbox, mutter (X11
# mode), marco (which needs MATE's mouse settings schema from
# mate-settings-daemon-common to start) and KWin (kwin-x11), each under a
# session bus of its own (dbus-run-session, from dbus);
# the power keys' test asks a stand-in for logind on a system bus of its own
# (dbus-daemon, from dbus too).
# The browser toy is built with Debian's emscripten; its tests run Debian's
# chromium under Xvfb and openbox and read the page through the DevTools
# protocol with python3-websocket; Debian's firefox-esr runs the toy too,
# stop keys included, read through WebDriver BiDi with the same python3-websocket.
# The GNOME test runs a headless gnome-shell with its permission store
# (xdg-desktop-portal), windows behind the toy from weston-simple-shm, and
# talks D-Bus and reads screenshots through Debian's python3-gi. weston's
# headless backend is the compositor without a seat.
tools/install-deps.sh cmake make g++ pkg-config libasound2-dev libgtest-dev libgmock-dev libvterm-dev libncurses-dev \
    libsdl2-dev libsystemd-dev xvfb xdotool libxtst-dev x11-apps x11-xkb-utils dbus-x11 libxi-dev xinput xauth \
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils \
    sway swaybg xwayland grim libgl1-mesa-dri libwayland-dev libwayland-bin libxkbcommon-dev cage \
    pulseaudio pulseaudio-utils libasound2-plugins pipewire pipewire-pulse wireplumber \
    clang libclang-rt-dev lintian desktop-file-utils appstream dpkg-dev file \
    qemu-system-x86 busybox-static kmod xfwm4 openbox mutter marco mate-settings-daemon-common kwin-x11 dbus \
    emscripten chromium firefox-esr python3-websocket \
    gnome-shell xdg-desktop-portal weston python3-gi gir1.2-glib-2.0 gir1.2-gdkpixbuf-2.0

. tools/suite.sh

run_suite tests

# The benchmarks are built apart (tools/bench.sh); build them here too, so
# that a change to the test helpers they share cannot leave them broken.
echo "== benchmarks build"
benches=$(cmake --build build/tests --target help | sed -n 's/^\.\.\. \(glyphpad_[a-z_]*bench\)$/\1/p')
# shellcheck disable=SC2086
[ -z "$benches" ] || cmake --build build/tests -j"$(nproc)" --target $benches >/dev/null

echo "== Debian package"
tests/packaging/package_test.sh build/package

# The toy keeps its terminal clean by sending its own standard error to
# /dev/null, so sanitizer reports go to files, and any file is a failure.
reports="$PWD/build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
check_reports() {
    if ls "$reports"/* >/dev/null 2>&1; then
        cat "$reports"/*
        echo "Sanitizer reports above."
        exit 1
    fi
}
ASAN_OPTIONS=detect_leaks=1:log_path=$reports/asan UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan \
    run_suite asan -DGLYPHPAD_SANITIZE=address || { check_reports; exit 1; }
check_reports
# ThreadSanitizer cannot map its shadow memory under some kernels' address
# randomisation; without randomisation it always can.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi
TSAN_OPTIONS=halt_on_error=1:atexit_sleep_ms=0:log_path=$reports/tsan $norandom \
    sh -c 'set -eu; . tools/suite.sh; run_suite tsan -DGLYPHPAD_SANITIZE=thread' || { check_reports; exit 1; }
check_reports

echo "== fuzzers"
fuzz/run-fuzzers.sh build/fuzz
echo "All tests passed."
