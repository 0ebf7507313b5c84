#!/bin/sh
# Fetches and unpacks the current Debian kernel for the virtual PC, once: the
# package linux-image-amd64 depends on, downloaded with apt-get and unpacked
# with dpkg-deb (never installed). Prints the directory it is unpacked in,
# which holds boot/vmlinuz-* and lib/modules/*.
#
# The cache is ${GLYPHPAD_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glyphpad-vm},
# shared by every build directory; a new kernel version in the archive gives a
# new directory there.
set -eu
cache=${GLYPHPAD_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glyphpad-vm}
mkdir -p "$cache"

kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[^ ]*-amd64\)$/\1/p' | head -n 1
}
package=$(kernel_package)
if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
    # A fresh machine may have no package lists yet.
    apt-get update -qq >&2 || true
    package=$(kernel_package)
fi
if [ -z "$package" ]; then
    # No package lists (apt-get update never ran): use what is cached.
    latest=$(ls -d "$cache"/linux-image-*-amd64 2>/dev/null | sort -V | tail -n 1)
    if [ -n "$latest" ] && [ -f "$latest/.unpacked" ]; then
        echo "$latest"
        exit 0
    fi
    echo "prepare_kernel: apt-cache knows no linux-image-amd64 (run apt-get update)" >&2
    exit 1
fi

dir="$cache/$package"
if [ ! -f "$dir/.unpacked" ]; then
    work=$(mktemp -d "$cache/download.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    # As root apt's download sandbox user could not write here.
    sandbox=""
    [ "$(id -u)" -eq 0 ] && sandbox="-o APT::Sandbox::User=root"
    # shellcheck disable=SC2086
    (cd "$work" && apt-get download -q $sandbox "$package" >&2)
    rm -rf "$dir"
    mkdir -p "$dir"
    dpkg-deb -x "$work"/"$package"_*.deb "$dir"
    # The package leaves modules.dep to its installation: make it here.
    version=${package#linux-image-}
    depmod -b "$dir" "$version"
    touch "$dir/.unpacked"
fi
echo "$dir"
