#!/bin/sh
# Builds the browser toy's site into DIR with Debian's emscripten:
#   index.html          the page, with glyphpad.js and glyphpad.wasm (the program),
#                       glyphpad_page.js, manifest.webmanifest, glyphpad.svg and
#                       service_worker.js (offline after one visit);
#   glyphpad.html       the same toy in one file, for file://.
# Put DIR on any HTTPS static host; no special headers are needed. The page,
# its script and the service worker carry the site's version, taken from the
# content of its files, so that a visitor's browser never mixes two versions.
# GLYPHPAD_WEB_BUILD_DIR names the emscripten build directory (build/web).
# DIR and GLYPHPAD_WEB_BUILD_DIR may be relative to the current directory.
set -eu
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: tools/build-web.sh DIR" >&2
    exit 2
fi
mkdir -p -- "$1"
site=$(cd -- "$1" && pwd)
if [ -n "${GLYPHPAD_WEB_BUILD_DIR:-}" ]; then
    mkdir -p -- "$GLYPHPAD_WEB_BUILD_DIR"
    build=$(cd -- "$GLYPHPAD_WEB_BUILD_DIR" && pwd)
fi
cd "$(dirname "$0")/.."
build=${build:-$PWD/build/web}
mkdir -p "$build"
for tool in emcmake em++ node; do
    command -v "$tool" >/dev/null || { echo "build-web.sh: $tool not found (apt-get install emscripten)" >&2; exit 1; }
done
# Debian's emscripten runs its JavaScript tools with node, which finds
# Debian's node packages (acorn) there.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

log=$build/build-web.log
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target glyphpad-web glyphpad-web-single glyphpad_web_icon >>"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }

page=runtime/web/page
out=$build/runtime/web
# The version: the first 16 hex digits of the SHA-256 of every file of the site.
version=$(cat "$page/index.html" "$page/glyphpad_page.js" "$page/service_worker.js" "$page/manifest.webmanifest" \
    "$out/glyphpad.js" "$out/glyphpad.wasm" "$out/glyphpad.svg" "$out/glyphpad-web-single.js" |
    sha256sum | cut -c1-16)
for file in index.html glyphpad_page.js service_worker.js; do
    sed "s/@GLYPHPAD_VERSION@/$version/g" "$page/$file" >"$site/$file"
done
cp "$page/manifest.webmanifest" "$out/glyphpad.js" "$out/glyphpad.wasm" "$out/glyphpad.svg" "$site/"

# glyphpad.html: the page with its scripts inside, the program's .wasm inside
# its module; no manifest or icon, which file:// cannot load.
awk -v module="$out/glyphpad-web-single.js" -v page_script="$site/glyphpad_page.js" '
    function inline(file,   line) {
        print "<script>"
        while ((getline line < file) > 0) print line
        close(file)
        print "</script>"
    }
    /<script src="glyphpad.js"><\/script>/ { inline(module); next }
    /<script src="glyphpad_page.js"><\/script>/ { inline(page_script); next }
    /<link rel="(manifest|icon)"/ { next }
    { print }
' "$site/index.html" >"$site/glyphpad.html"
echo "build-web.sh: the site (version $version) is in $site (glyphpad.html runs from file://)"
