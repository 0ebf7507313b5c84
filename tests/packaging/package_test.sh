#!/bin/sh
# Builds the Debian package as a user would (a Release build in the Debian
# layout, then cpack), and checks it the way Debian and the software centres
# do: lintian must report no error and no warning, desktop-file-validate and
# appstreamcli must accept the desktop entry and the AppStream listing, and
# desktop-file-validate the login sessions' entries, the package must hold
# exactly the expected files, and it must depend on the packages of every
# library its programs link. The session launcher must run only the
# installed toy and cage.
#
# Usage: tests/packaging/package_test.sh [BUILD_DIR]   (default build/package)
# Prints "SKIPPED: <tool> missing" and succeeds when a tool it needs is not
# installed (lintian desktop-file-utils appstream dpkg-dev file).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/package}
case $build in /*) ;; *) build=$PWD/$build ;; esac

for tool in cmake cpack lintian desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps dpkg-query file gzip readelf ldd; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool missing"
        exit 0
    fi
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

echo "== building the package in $build"
"$root/tests/packaging/make_package.sh" "$root" "$build"
set -- "$build"/glyphpad_*.deb
deb=$1
echo "package: $deb"

# The window program, where it exists, brings the desktop files with it.
window=no
if [ -n "$(find "$build" -type f -name glyphpad-window -perm -u+x)" ]; then window=yes; fi
echo "glyphpad-window built: $window"

echo "== lintian"
lintian_output=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || fail "lintian reports errors or warnings"
[ -n "$lintian_output" ] && printf '%s\n' "$lintian_output"
# Any version of lintian: no line may be an error or a warning.
if printf '%s\n' "$lintian_output" | grep -q '^[EW]: '; then fail "lintian: errors or warnings above"; fi

unpacked=$build/root  # where make_package.sh unpacked it

echo "== file list"
expected=$build/expected-files
{
    echo "file ./usr/games/glyphpad"
    echo "file ./usr/share/doc/glyphpad/changelog.gz"
    echo "file ./usr/share/doc/glyphpad/copyright"
    echo "file ./usr/share/man/man6/glyphpad.6.gz"
    if [ "$window" = yes ]; then
        echo "file ./usr/games/glyphpad-window"
        echo "file ./usr/games/glyphpad-session"
        echo "file ./usr/games/glyphpad-session-keys"
        echo "file ./usr/share/applications/glyphpad.desktop"
        echo "file ./usr/share/icons/hicolor/scalable/apps/glyphpad.svg"
        echo "link ./usr/share/man/man6/glyphpad-window.6.gz -> glyphpad.6.gz"
        echo "link ./usr/share/man/man6/glyphpad-session.6.gz -> glyphpad.6.gz"
        echo "link ./usr/share/man/man6/glyphpad-session-keys.6.gz -> glyphpad.6.gz"
        echo "file ./usr/share/metainfo/org.glyphpad.glyphpad.metainfo.xml"
        echo "file ./usr/share/wayland-sessions/glyphpad.desktop"
        echo "file ./usr/share/xsessions/glyphpad-xorg.desktop"
    fi
} | LC_ALL=C sort >"$expected"
actual=$build/actual-files
(cd "$unpacked" && find . ! -type d | while read -r path; do
    if [ -L "$path" ]; then
        echo "link $path -> $(readlink "$path")"
    elif [ -f "$path" ]; then
        echo "file $path"
    else
        echo "other $path"
    fi
done) | LC_ALL=C sort >"$actual"
if diff -u "$expected" "$actual"; then
    echo "the package holds the expected $(wc -l <"$actual") files"
else
    fail "file list (- expected, + in the package)"
fi
for program in "$unpacked"/usr/games/*; do
    [ "$(stat -c %a "$program")" = 755 ] || fail "${program#"$unpacked"/} is not mode 755"
done

echo "== changelog and copyright"
changelog_version=$(gzip -dc "$unpacked/usr/share/doc/glyphpad/changelog.gz" | sed -n '1s/^glyphpad (\([^)]*\)).*/\1/p')
package_version=$(dpkg-deb -f "$deb" Version)
[ "$changelog_version" = "$package_version" ] ||
    fail "the changelog's newest entry is '$changelog_version', the package's version '$package_version'"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$unpacked/usr/share/doc/glyphpad/copyright" || fail "copyright is not in Debian's machine-readable format"
# The license's text, line for line, as the copyright file's continuation lines.
sed -n '/^Copyright (c)/,$p' "$root/LICENSE" | sed '1,/^$/d' >"$build/license-terms"
sed -n '/^License: Expat$/,$p' "$unpacked/usr/share/doc/glyphpad/copyright" | sed '1d; s/^ //; s/^\.$//' >"$build/copyright-terms"
diff -u "$build/license-terms" "$build/copyright-terms" >/dev/null || fail "copyright does not carry LICENSE's text"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for program in "$unpacked"/usr/games/*; do
    readelf -h "$program" >/dev/null 2>&1 || continue  # the session launcher is a script
    for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        # The file the dynamic linker loads for it here, and the package holding it.
        path=$(ldd "$program" | sed -n "s|^[[:space:]]*$library => \(/[^ ]*\).*|\1|p")
        owner=""
        for candidate in "$path" "$(readlink -f "$path")"; do
            [ -n "$owner" ] || owner=$(dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p')
        done
        if [ -z "$owner" ]; then
            fail "$(basename "$program") links $library ($path), which no installed package holds"
        elif ! printf ', %s' "$depends" | grep -q ", $owner\( \|,\|$\)"; then
            fail "$(basename "$program") links $library from $owner, but the package does not depend on it"
        fi
    done
done

if [ "$window" = yes ]; then
    recommends=$(dpkg-deb -f "$deb" Recommends)
    echo "Recommends: $recommends"
    printf ', %s' "$recommends" | grep -q ", cage\( \|,\|$\)" || fail "the package does not recommend cage"
fi

echo "== login sessions"
# The installed launcher runs the installed toy and Debian's cage, whatever
# the environment a display manager hands it; the entries run the launcher.
if [ "$window" = yes ]; then
    launcher=$unpacked/usr/games/glyphpad-session
    grep -qx "toy='/usr/games/glyphpad-window'" "$launcher" || fail "glyphpad-session does not run /usr/games/glyphpad-window"
    grep -qx "cage='/usr/bin/cage'" "$launcher" || fail "glyphpad-session does not run /usr/bin/cage"
    grep -qx "keys='/usr/games/glyphpad-session-keys'" "$launcher" || fail "glyphpad-session does not run /usr/games/glyphpad-session-keys"
    if grep -n 'GLYPHPAD_SESSION_' "$launcher"; then fail "glyphpad-session takes a program from the environment"; fi
    for entry in wayland-sessions/glyphpad.desktop:wayland xsessions/glyphpad-xorg.desktop:x11; do
        file=$unpacked/usr/share/${entry%:*}
        grep -qx "Exec=/usr/games/glyphpad-session ${entry#*:}" "$file" || fail "$entry does not start glyphpad-session ${entry#*:}"
        desktop-file-validate "$file" >"$build/desktop-file-validate.log" 2>&1 || fail "desktop-file-validate $file"
        if [ -s "$build/desktop-file-validate.log" ]; then
            cat "$build/desktop-file-validate.log"
            fail "desktop-file-validate has remarks on $file"
        fi
    done
    echo "the launcher and both session entries checked"
else
    echo "no glyphpad-window: no login sessions"
fi

echo "== desktop entry and AppStream listing"
# Without the window program they are not installed: check the files it would install.
if [ "$window" = yes ]; then
    desktop=$unpacked/usr/share/applications/glyphpad.desktop
    metainfo=$unpacked/usr/share/metainfo/org.glyphpad.glyphpad.metainfo.xml
else
    desktop=$root/data/glyphpad.desktop
    metainfo=$build/data/org.glyphpad.glyphpad.metainfo.xml
fi
desktop-file-validate "$desktop" >"$build/desktop-file-validate.log" 2>&1 || fail "desktop-file-validate $desktop"
# It prints its warnings and hints but exits 0 for them.
if [ -s "$build/desktop-file-validate.log" ]; then
    cat "$build/desktop-file-validate.log"
    fail "desktop-file-validate has remarks on $desktop"
fi
# The desktop matches the window to its entry by the class (X11) and app id
# (Wayland) the window toy gives itself.
grep -qx 'StartupWMClass=glyphpad-window' "$desktop" || fail "the desktop entry's StartupWMClass is not glyphpad-window"
appstream_output=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate --no-net $metainfo"
printf '%s\n' "$appstream_output"
if printf '%s\n' "$appstream_output" | grep -q '^[EW]: '; then fail "appstreamcli: errors or warnings above"; fi
if [ "$window" = yes ]; then
    # The listing together with the desktop entry and the icon, as a centre reads them.
    tree_output=$(appstreamcli validate-tree --no-net "$unpacked" 2>&1) || fail "appstreamcli validate-tree --no-net"
    printf '%s\n' "$tree_output"
    if printf '%s\n' "$tree_output" | grep -q '^[EW]: '; then fail "appstreamcli validate-tree: errors or warnings above"; fi
fi

if [ "$failures" -ne 0 ]; then
    echo "package test: $failures failure(s)"
    exit 1
fi
echo "package test passed"
