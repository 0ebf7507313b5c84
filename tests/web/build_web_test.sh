#!/bin/sh
# tools/build-web.sh as a new user runs it: from a fresh copy of the
# repository with no build directory, from another directory, into a
# relative DIR whose name has a space. The site must be whole, and its page,
# script and service worker must carry one and the same version.
# Usage: build_web_test.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/glyphpad-build-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The repository's files as a clone has them, without any build directory.
mkdir "$work/clone"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z | (cd "$source_dir" && xargs -0 cp --parents -t "$work/clone")
else
    (cd "$source_dir" && tar cf - --exclude=./build .) | (cd "$work/clone" && tar xf -)
fi
[ ! -e "$work/clone/build" ] || fail "the copy has a build directory"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
sh "$work/clone/tools/build-web.sh" "my site" >"$work/out.log" 2>&1 || { cat "$work/out.log"; fail "build-web.sh failed"; }
site="$work/elsewhere/my site"
for file in index.html glyphpad.js glyphpad.wasm glyphpad_page.js manifest.webmanifest glyphpad.svg \
    service_worker.js glyphpad.html; do
    [ -s "$site/$file" ] || fail "$file is missing from the site"
done
! grep -l '@GLYPHPAD_VERSION@' "$site"/* || fail "a file was left without its version"
version=$(sed -n 's/.*name="glyphpad-version" content="\([0-9a-f]*\)".*/\1/p' "$site/index.html")
[ ${#version} -eq 16 ] || fail "index.html has no version: '$version'"
grep -q "const version = '$version';" "$site/glyphpad_page.js" || fail "glyphpad_page.js has another version"
grep -q "const version = '$version';" "$site/service_worker.js" || fail "service_worker.js has another version"
grep -q "$version" "$work/out.log" || fail "build-web.sh did not say the version"
echo "build-web.sh built the site, version $version, from a fresh copy"
