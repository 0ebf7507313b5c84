#!/bin/sh
# Builds the browser toy's site into DIR with Debian's emscripten:
#   index.html          the page, with glyphpad.js and glyphpad.wasm (the program),
#                       glyphpad_page.js, manifest.webmanifest, glyphpad.svg and
#                       service_worker.js (offline after one visit);
#   glyphpad.html       the same toy in one file, for file://.
# Put DIR on any HTTPS static host; no special headers are needed.
# GLYPHPAD_WEB_BUILD_DIR names the emscripten build directory (build/web).
set -eu
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
    echo "usage: tools/build-web.sh DIR" >&2
    exit 2
fi
mkdir -p "$1"
site=$(cd "$1" && pwd)
build=${GLYPHPAD_WEB_BUILD_DIR:-build/web}
for tool in emcmake em++ node; do
    command -v "$tool" >/dev/null || { echo "build-web.sh: $tool not found (apt-get install emscripten)" >&2; exit 1; }
done
# Debian's emscripten runs its JavaScript tools with node, which finds
# Debian's node packages (acorn) there.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target glyphpad-web glyphpad-web-single glyphpad_web_icon >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; exit 1; }

page=runtime/web/page
out=$build/runtime/web
cp "$page/index.html" "$page/glyphpad_page.js" "$page/service_worker.js" "$page/manifest.webmanifest" "$site/"
cp "$out/glyphpad.js" "$out/glyphpad.wasm" "$out/glyphpad.svg" "$site/"

# glyphpad.html: the page with its scripts inside, the program's .wasm inside
# its module; no manifest or icon, which file:// cannot load.
awk -v module="$out/glyphpad-web-single.js" -v page_script="$page/glyphpad_page.js" '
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
' "$page/index.html" >"$site/glyphpad.html"
echo "build-web.sh: the site is in $site (glyphpad.html runs from file://)"
