#!/bin/sh
# Builds the Debian package (a Release build in the Debian layout, then
# cpack) in BUILD_DIR and unpacks it into BUILD_DIR/root: for the package's
# own checks (package_test.sh) and the session tests that run the installed
# launcher.
#
# Usage: tests/packaging/make_package.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
mkdir -p "$build"
# Runs a step quietly, keeping its output in a log that is shown when it fails.
step() {  # name, command...
    name=$1
    shift
    "$@" >"$build/$name.log" 2>&1 || { cat "$build/$name.log"; echo "FAIL: $name"; exit 1; }
}
step configure cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_DEB_LAYOUT=ON -DGLYPHPAD_TESTS=OFF
step build cmake --build "$build" -j"${JOBS:-$(nproc)}"
rm -f "$build"/glyphpad_*.deb
(cd "$build" && step cpack cpack -G DEB)
set -- "$build"/glyphpad_*.deb
[ -f "$1" ] || { echo "FAIL: cpack made no package"; exit 1; }
rm -rf "$build/root"
dpkg-deb -x "$1" "$build/root"
[ -x "$build/root/usr/games/glyphpad-session" ] || { echo "FAIL: the package has no /usr/games/glyphpad-session"; exit 1; }
echo "unpacked $1 into $build/root"
